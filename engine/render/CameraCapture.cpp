/*
 * Queues requests for pictures: Ask adds one at the end, and Take hands over the whole queue in
 * that order.
 */
#include "engine/render/CameraCapture.h"

#include <utility>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

CameraCapture& CameraCapture::Of(App& app) {
  if (auto* capture = app.Service<CameraCapture>()) return *capture;
  return app.AddService(std::make_unique<CameraCapture>(app));
}

void CameraCapture::Ask(GameObject& camera, int width, int height, std::string path,
                        std::function<void(bool written)> done) {
  Request request;
  request.camera.Set(&camera);
  request.width = width;
  request.height = height;
  request.path = std::move(path);
  request.done = std::move(done);
  requests_.push_back(std::move(request));
}

std::vector<CameraCapture::Request> CameraCapture::Take() {
  // Leaves an empty queue behind, so each request is handed out once. An Ask made while the taken
  // ones are worked on lands in the new queue.
  return std::exchange(requests_, {});
}

}  // namespace engine
