#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/core/Fields.h"

namespace engine {

class App;
class GameObject;

// Pictures that code asks a camera to take. The drawing layer, at its next frame, renders each
// asked camera once off screen at the asked size over a fully transparent background and writes
// the picture as a PNG file; `done` hears whether it was written. Without a drawing layer (a
// headless program) nothing is taken and the requests wait.
class CameraCapture final : public AppService {
 public:
  struct Request {
    ObjectRef camera;  // an object with a Camera
    int width = 0;
    int height = 0;
    std::string path;
    std::function<void(bool written)> done;
  };

  explicit CameraCapture(App& app) : app_(app) {}
  // The App's capture requests, added on first use.
  static CameraCapture& Of(App& app);

  void Ask(GameObject& camera, int width, int height, std::string path,
           std::function<void(bool written)> done);
  // The requests so far, handed to the drawing layer.
  std::vector<Request> Take();
  size_t pending() const { return requests_.size(); }

 private:
  App& app_;
  std::vector<Request> requests_;
};

}  // namespace engine
