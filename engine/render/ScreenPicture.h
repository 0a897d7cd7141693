#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/AppService.h"

namespace engine {

class App;

// Pictures of the whole screen that code asks for, kept as UI sprites. The drawing layer, once
// the next frame is fully drawn (scene and UI), copies the window's pixels into the texture of
// the asked sprite name, reusing that texture when the name was taken before, and `done` hears
// whether it was. Without a drawing layer (a headless program) nothing is taken and the requests
// wait.
class ScreenPicture final : public AppService {
 public:
  struct Request {
    std::string sprite;
    std::function<void(bool taken)> done;
  };

  explicit ScreenPicture(App& app) : app_(app) {}
  // The App's requests, added on first use.
  static ScreenPicture& Of(App& app);

  void Ask(std::string sprite, std::function<void(bool taken)> done);
  // The requests so far, handed to the drawing layer.
  std::vector<Request> Take();
  size_t pending() const { return requests_.size(); }

 private:
  App& app_;
  std::vector<Request> requests_;
};

}  // namespace engine
