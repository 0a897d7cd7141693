#pragma once

#include <map>
#include <string>

namespace engine {

// Numbers handed out while one scene file is built, in build order (depth first, as the file and
// its templates list objects and components), so every peer that builds the same file hands out
// the same numbers. Each named sequence counts from 0 on its own, so one kind of component does
// not shift another's numbers.
class SceneOrder {
 public:
  int Next(const std::string& sequence) { return next_[sequence]++; }

 private:
  std::map<std::string, int> next_;
};

}  // namespace engine
