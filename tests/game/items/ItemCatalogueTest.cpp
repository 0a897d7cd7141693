/*
 * Checks the item records on disk and the catalogue loaded from them. One half runs MapCheck over
 * data folders: the fixture and the game's own data must give no problems, while a copy broken in
 * one way must give a problem naming the right file and field. The other half loads ItemCatalogue
 * through an App and tests lookup, order and logging. CatalogueCopy joins the two, giving a test a
 * temporary folder it can damage without touching the source files.
 */
#include "game/items/ItemCatalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"
#include "tools/mapcheck/MapCheck.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The fixture lies beside the data folder in the source tree, so its path is found from there and
// not from the working directory.
fs::path FixtureDir() {
  return testing_support::SourceDataDir().parent_path() / "tests/game/items/fixture";
}

// These paths are relative to the data root. The same constant can therefore pick the file to
// break and name the file expected in the report.
const char* kSkin = "resources/DATA/Skin Data/Classic.json";
const char* kAccessory = "resources/DATA/Accessory Data/Cowboy Hat.json";
const char* kEffect = "resources/DATA/Effect Data/Dust.json";
const char* kEmoteFolder = "resources/DATA/Emote Data";

// A missing or malformed file makes json::parse throw, which GoogleTest reports as a failure of
// the running test.
json Read(const fs::path& file) {
  std::ifstream in(file);
  return json::parse(in);
}

// The folders are created first because ofstream does not make them. The temporary stream is
// closed at the end of its statement, so the record is on disk when this returns.
void Write(const fs::path& file, const json& value) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << value.dump(1);
}

// A copy of the fixture to break, in a folder of its own.
class CatalogueCopy {
 public:
  // The temporary folder is a member and exists before this body runs; the copy goes straight into
  // it, so it takes the place of a data root.
  CatalogueCopy() { fs::copy(FixtureDir(), dir_.path(), fs::copy_options::recursive); }
  const fs::path& path() const { return dir_.path(); }
  // Rewrites the whole record after the change, so it suits only files that still parse. The
  // NotJson case writes its text directly for that reason.
  void Change(const char* file, const std::function<void(json&)>& change) {
    json record = Read(path() / file);
    change(record);
    Write(path() / file, record);
  }

 private:
  testing_support::TempDir dir_;
};

std::string Lines(const std::vector<MapProblem>& problems) {
  std::string text;
  for (const auto& problem : problems) text += FormatProblem(problem) + "\n";
  return text;
}

struct BrokenCatalogue {
  const char* name;
  std::function<void(CatalogueCopy&)> breakIt;
  const char* file;   // the file the problem is reported in
  const char* field;  // the field named
  const char* words;  // part of the problem text
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const BrokenCatalogue& broken, std::ostream* out) {
  *out << broken.name;
}

class ItemCheckTest : public ::testing::TestWithParam<BrokenCatalogue> {};

TEST(ItemCheck, TheFixtureAndTheGamesCatalogueHaveNoProblem) {
  for (const fs::path& dir : {FixtureDir(), testing_support::SourceDataDir()}) {
    MapCheck check(dir);
    auto problems = check.CheckItems();
    EXPECT_TRUE(problems.empty()) << dir << "\n" << Lines(problems);
    // Without this, a folder in which no items were found would pass as one without problems.
    EXPECT_GT(check.itemsChecked(), 0) << dir;
  }
}

TEST_P(ItemCheckTest, ABrokenRecordIsReportedWithItsFileAndField) {
  const BrokenCatalogue& broken = GetParam();
  CatalogueCopy copy;
  broken.breakIt(copy);
  auto problems = MapCheck(copy.path()).CheckItems();
  std::string expectedFile = (copy.path() / broken.file).string();
  bool found = false;
  for (const auto& problem : problems) {
    // File, field and words must all match within one problem. Other problems are allowed, since a
    // single break can be reported in more than one place.
    found = found || (problem.file == expectedFile && problem.object == broken.field &&
                      problem.problem.find(broken.words) != std::string::npos);
  }
  EXPECT_TRUE(found) << "expected " << broken.file << ": " << broken.field << ": ..."
                     << broken.words << "...\ngot:\n"
                     << Lines(problems);
}

// A removed record has no file left to point at, so the two MissingRequired cases expect the
// folder. Text that does not parse has no field to name, so NotJson expects "-".
const BrokenCatalogue kBrokenCatalogues[] = {
    {"DuplicateId",
     [](CatalogueCopy& c) {
       json skin = Read(c.path() / kSkin);
       // The name is changed to fit the new file, as a record's name must equal its file name.
       // That leaves the id, still the same as in Classic.json, as the intended clash.
       skin["property"]["itemName"] = "Classic2";
       Write(c.path() / "resources/DATA/Skin Data/Classic2.json", skin);
     },
     "resources/DATA/Skin Data/Classic2.json", "property.itemId", "is also the id of"},
    {"MissingRequiredSkin", [](CatalogueCopy& c) { fs::remove(c.path() / kSkin); },
     "resources/DATA/Skin Data", "property.itemId", "no Skin with id 6"},
    {"MissingRequiredEmote",
     [](CatalogueCopy& c) { fs::remove(c.path() / kEmoteFolder / "Laugh.json"); }, kEmoteFolder,
     "property.itemId", "no Emote with id 3"},
    {"DanglingModel",
     [](CatalogueCopy& c) { c.Change(kAccessory, [](json& r) { r["model"] = "Item_NoSuchHat"; }); },
     kAccessory, "model", "no template \"Item_NoSuchHat\""},
    {"DanglingEffectTemplate",
     [](CatalogueCopy& c) { fs::remove(c.path() / "templates/Effect_Dust.json"); }, kEffect,
     "effectPrefab", "no template"},
    {"DanglingMaterial",
     [](CatalogueCopy& c) {
       // The index belongs to the reported field: breaking entry 0 of the list has to give
       // body.textureMaterial[0].
       c.Change(kSkin, [](json& r) { r["body"]["textureMaterial"][0] = "Materials/Nothing"; });
     },
     kSkin, "body.textureMaterial[0]", "no material"},
    {"DanglingIcon",
     [](CatalogueCopy& c) { fs::remove(c.path() / "resources/Icons/Skin/Classic.png"); }, kSkin,
     "property.itemIcon", "no PNG or JPEG picture"},
    {"MisspeltMesh",
     [](CatalogueCopy& c) { c.Change(kSkin, [](json& r) { r["head"]["mesh"] = "Spere"; }); }, kSkin,
     "head.mesh", "expected one of"},
    {"UnknownField",
     [](CatalogueCopy& c) { c.Change(kSkin, [](json& r) { r["property"]["speedBonu"] = 1; }); },
     kSkin, "property.speedBonu", "unknown field"},
    {"NameIsNotTheFileName",
     [](CatalogueCopy& c) {
       c.Change(kAccessory, [](json& r) { r["property"]["itemName"] = "Cowboy Hut"; });
     },
     kAccessory, "property.itemName", "is not the file's name"},
    {"KindOfAnotherFolder",
     [](CatalogueCopy& c) {
       c.Change(kEffect, [](json& r) { r["property"]["itemType"] = "Skin"; });
     },
     kEffect, "property.itemType", "Skin in the folder of Effect"},
    {"SkinNamesAnUnknownAccessory",
     [](CatalogueCopy& c) { c.Change(kSkin, [](json& r) { r["accessoryData"] = "Monocle"; }); },
     kSkin, "accessoryData", "no accessory named \"Monocle\""},
    {"NotJson", [](CatalogueCopy& c) { std::ofstream(c.path() / kEffect) << "{\"property\": "; },
     kEffect, "-", "not valid JSON"},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Records, ItemCheckTest, ::testing::ValuesIn(kBrokenCatalogues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BotNameCheck, TheGamesListIsLongEnoughAndAShortOrRepeatingOneIsNot) {
  EXPECT_TRUE(MapCheck(testing_support::SourceDataDir()).CheckBotNames().empty());
  CatalogueCopy copy;
  fs::path list = copy.path() / "resources/DATA/RandomNameList/RandomName.txt";
  EXPECT_EQ(MapCheck(copy.path()).CheckBotNames().size(), 1u) << "the fixture has no list";
  fs::create_directories(list.parent_path());
  std::ofstream(list) << "Ann\nBo\n\n  Ann \nCy\n";
  auto problems = MapCheck(copy.path()).CheckBotNames();
  ASSERT_EQ(problems.size(), 2u) << Lines(problems);
  EXPECT_EQ(problems[0].object, "line 4");
  EXPECT_NE(problems[0].problem.find("\"Ann\" is already"), std::string::npos);
  EXPECT_NE(problems[1].problem.find("3 names"), std::string::npos);
}

class ItemCatalogueTest : public ::testing::Test {
 protected:
  ItemCatalogueTest() : app_(testing_support::TestAppOptions(user_)) {}

  ItemCatalogue Load() { return ItemCatalogue::Load(app_.resources(), app_.templates()); }

  // Must stay above app_: members are built in the order of declaration, and app_ takes its
  // options from this folder.
  testing_support::TempDir user_;
  engine::App app_;
};

TEST_F(ItemCatalogueTest, ABrokenRecordStaysOutAndTheOthersLoad) {
  CatalogueCopy copy;
  copy.Change(kAccessory, [](json& r) { r["accessoryType"] = "Hand"; });
  auto options = testing_support::TestAppOptions(user_);
  options.dataDir = copy.path();
  // A second app is needed because the fixture's app_ was already built on the default data
  // folder.
  engine::App app(std::move(options));
  ItemCatalogue catalogue = ItemCatalogue::Load(app.resources(), app.templates());
  EXPECT_EQ(catalogue.FindAccessory("Cowboy Hat"), nullptr);
  ASSERT_NE(catalogue.DefaultSkin(), nullptr);
  EXPECT_EQ(catalogue.DefaultSkin()->property.itemName, "Classic");
}

TEST_F(ItemCatalogueTest, InitDataFindsTheRecordOfItsKindByName) {
  ItemCatalogue catalogue = Load();
  ItemDataProperty hat;
  hat.itemType = ItemType::Accessory;
  hat.itemName = "Cowboy Hat";
  ASSERT_TRUE(catalogue.InitData(hat));
  // std::get throws if the variant holds a record of another kind, so this line also checks the
  // kind that InitData chose.
  auto record = std::get<std::shared_ptr<const AccessoryData>>(hat.itemRecord);
  EXPECT_EQ(record->property.itemName, "Cowboy Hat");
  EXPECT_EQ(record->accessoryType, AccessoryData::AccessoryType::Head);

  // The same name under another kind is not that record.
  hat.itemType = ItemType::Skin;
  // Only the kind has changed, so a lookup that went by name alone would wrongly succeed.
  EXPECT_FALSE(catalogue.InitData(hat));
}

TEST_F(ItemCatalogueTest, ItemsOfDifferentKindsWithTheSameIdAreDifferentItems) {
  ItemCatalogue catalogue = Load();
  const ItemDataProperty* firstAccessory = nullptr;
  const ItemDataProperty* firstEffect = nullptr;
  for (const ItemDataProperty* item : catalogue.GetItemsData()) {
    // Ids are unique only within a kind. Id 0 is used by both an accessory and an effect, which
    // makes it a fitting sample.
    if (item->itemId != 0) continue;
    if (item->itemType == ItemType::Accessory && !firstAccessory) firstAccessory = item;
    if (item->itemType == ItemType::Effect && !firstEffect) firstEffect = item;
  }
  ASSERT_TRUE(firstAccessory && firstEffect);
  EXPECT_NE(firstAccessory->itemName, firstEffect->itemName);
}

TEST_F(ItemCatalogueTest, ItemsComeKindByKindAsDescriptionsOfTheRecordsThemselves) {
  ItemCatalogue catalogue = Load();
  auto items = catalogue.GetItemsData();
  ASSERT_FALSE(items.empty());
  int kind = 0;
  for (const ItemDataProperty* item : items) {
    // The kinds may repeat but never go back: each item's type must be at least as large as that
    // of the item before it.
    EXPECT_GE(static_cast<int>(item->itemType), kind) << item->itemName;
    kind = static_cast<int>(item->itemType);
  }
  // Compares addresses, not contents. The list points into the catalogue's own records, so it must
  // not be used after the catalogue is gone.
  EXPECT_EQ(items.front(), &catalogue.skins().front()->property);
}

TEST(ItemDataDiscount, AnUntouchedPercentageReadsTwentyPercent) {
  ItemDataProperty item;
  // Only the flag is in the record, so the percentage keeps the value that ItemDataProperty starts
  // with.
  json record = json::parse(R"({"discountProperty": {"useDiscount": true}})");
  auto reader = engine::Fields::Reader(record);
  item.DescribeFields(reader);
  EXPECT_TRUE(item.discountProperty.useDiscount);
  EXPECT_EQ(item.discountProperty.Badge(), "20%");
}

TEST(ItemCatalogueOf, TheAppLogsEveryProblemOnce) {
  testing_support::TempDir user;
  CatalogueCopy copy;
  fs::remove(copy.path() / kSkin);
  auto options = testing_support::TestAppOptions(user);
  options.dataDir = copy.path();
  engine::App app(std::move(options));
  // The capture has to be in place before the first call to Of, or the problems logged by that
  // call would be missed.
  engine::LogCapture log(app.log());
  ItemCatalogue& first = ItemCatalogue::Of(app);
  ItemCatalogue& second = ItemCatalogue::Of(app);
  EXPECT_EQ(&first, &second);
  // One line after two calls: the second call returned the existing catalogue and did not report
  // the missing skin again.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no Skin with id 6"));
}

}  // namespace
}  // namespace game
