#pragma once

#include <filesystem>
#include <string_view>

namespace engine {

// Where the device keeps a program's own files (the store, logs, downloads), by the XDG base
// directory rules: $XDG_DATA_HOME/<app>, else $HOME/.local/share/<app>, else a folder under the
// system's temporary folder. A relative XDG_DATA_HOME is ignored, as the rules ask.
std::filesystem::path UserDataFolder(std::string_view appName);

}  // namespace engine
