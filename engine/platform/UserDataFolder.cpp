/*
 * Works out a path from the environment and creates no folder.
 */
#include "engine/platform/UserDataFolder.h"

#include <cstdlib>

namespace engine {

std::filesystem::path UserDataFolder(std::string_view appName) {
  std::filesystem::path app{appName};
  // An empty variable counts as unset, here and for HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    std::filesystem::path base(xdg);
    if (base.is_absolute()) return base / app;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / app;
  }
  // This overload throws when the system has no usable temporary folder.
  return std::filesystem::temp_directory_path() / app;
}

}  // namespace engine
