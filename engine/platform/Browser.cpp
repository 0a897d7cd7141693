/*
 * Hands a link to SDL only after IsWebLink has accepted it.
 */
#include "engine/platform/Browser.h"

#include <SDL.h>

#include <string>

namespace engine {

bool OpenInBrowser(std::string_view url) {
  if (!IsWebLink(url)) return false;
  // SDL needs a null-terminated string, which a string_view does not promise.
  std::string link(url);
  return SDL_OpenURL(link.c_str()) == 0;
}

}  // namespace engine
