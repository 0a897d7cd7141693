#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace testing_support {

// The repository's tests/fixtures/<name>/ folder, laid out as the content folder is (scenes/,
// resources/, templates/ …), next to the content folder.
std::filesystem::path FixtureDir(const std::string& name);

// The game's content with a test fixture laid over it, in a folder of its own: what a test plays
// is loaded exactly as the game loads its own content, while the fixture stays out of data/.
class ContentWithFixture {
 public:
  explicit ContentWithFixture(const std::string& fixture);
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace testing_support
