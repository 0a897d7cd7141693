#pragma once

#include <functional>
#include <string_view>

#include "engine/core/AppService.h"

namespace engine {

class App;

// True for an absolute http or https link with a host and no control characters or spaces: the
// only links the game hands to the system browser.
bool IsWebLink(std::string_view url);

// Opens web links in the system browser for game code, which knows no window: the window layer
// gives it the system's way of opening one. Anything that is not a web link is refused here,
// whoever opens it.
class LinkOpener final : public AppService {
 public:
  using SystemOpen = std::function<bool(std::string_view url)>;

  explicit LinkOpener(App& app) : app_(app) {}
  // The App's opener, added on first use.
  static LinkOpener& Of(App& app);

  void SetSystemOpen(SystemOpen open) { systemOpen_ = std::move(open); }
  // False, logged, for a link that is not a web link or when nothing can open it.
  bool Open(std::string_view url);

 private:
  App& app_;
  SystemOpen systemOpen_;
};

}  // namespace engine
