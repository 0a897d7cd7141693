#pragma once

#include <string_view>

namespace engine {

// True for an absolute http or https link with a host and no control characters or spaces: the
// only links the game hands to the system browser.
bool IsWebLink(std::string_view url);

// Opens a web link in the system browser (xdg-open, started directly, never through a shell).
// False when the link is not a web link or the opener could not be started.
bool OpenInBrowser(std::string_view url);

}  // namespace engine
