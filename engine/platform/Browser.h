#pragma once

#include <string_view>

#include "engine/ui/LinkOpener.h"

namespace engine {

// Opens a web link (IsWebLink) in the system browser through SDL, which starts the desktop's
// opener directly, never through a shell. False when the link is not a web link or the system
// could not open it.
bool OpenInBrowser(std::string_view url);

}  // namespace engine
