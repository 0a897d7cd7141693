/*
 * Builds a throwaway copy of the content folder and lays a fixture over it. The fixture is copied
 * second, with overwriting on, so its files win over content files of the same name.
 */
#include "tests/support/ContentWithFixture.h"

#include <stdexcept>

#include "tests/support/PeerHarness.h"

namespace testing_support {

namespace fs = std::filesystem;

fs::path FixtureDir(const std::string& name) {
  return SourceDataDir().parent_path() / "tests" / "fixtures" / name;
}

ContentWithFixture::ContentWithFixture(const std::string& fixture) : dir_("partyrun-content") {
  fs::path from = FixtureDir(fixture);
  if (!fs::is_directory(from)) throw std::runtime_error("no fixture " + from.string());
  fs::copy(SourceDataDir(), dir_.path(), fs::copy_options::recursive);
  fs::copy(from, dir_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace testing_support
