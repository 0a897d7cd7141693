// mapcheck: checks every map of a content folder (records and their scenes) and the item
// catalogue, and names each problem by file and object or field, so a broken map or item is caught
// before anyone plays it.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "tools/mapcheck/MapCheck.h"

int main(int argc, char** argv) {
  CLI::App cli{
      "Checks the maps of a content folder (records, scenes, volumes, bot routes) and its item "
      "catalogue"};
  std::string dataDir = PARTYRUN_SOURCE_DATA;
  cli.add_option("data", dataDir, "Content folder (with scenes/ and resources/)");
  std::vector<std::string> skip;
  cli.add_option("--skip", skip, "A map record (file name without .json) not to check");
  std::string dump;
  cli.add_option("--dump", dump,
                 "Print the named scene as built (objects, transforms, component fields) instead");
  CLI11_PARSE(cli, argc, argv);

  if (!dump.empty()) {
    try {
      std::cout << game::DumpScene(dataDir, dump).dump(1) << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::cout << "mapcheck: " << e.what() << "\n";
      return 1;
    }
  }

  game::MapCheck check(dataDir);
  auto problems = check.CheckAll({skip.begin(), skip.end()});
  auto itemProblems = check.CheckItems();
  problems.insert(problems.end(), itemProblems.begin(), itemProblems.end());
  auto nameProblems = check.CheckBotNames();
  problems.insert(problems.end(), nameProblems.begin(), nameProblems.end());
  for (const auto& problem : problems) std::cout << game::FormatProblem(problem) << "\n";
  if (!problems.empty()) {
    std::cout << "mapcheck: " << problems.size() << " problem(s) in " << check.mapsChecked()
              << " map(s) and the item catalogue\n";
    return 1;
  }
  std::cout << "mapcheck: " << check.mapsChecked() << " map(s) and " << check.itemsChecked()
            << " item(s) checked, no problems\n";
  return 0;
}
