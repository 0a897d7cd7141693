/*
 * Queues screen picture requests, one queue per App, until the drawing layer collects them.
 */
#include "engine/render/ScreenPicture.h"

#include <memory>
#include <utility>

#include "engine/core/App.h"

namespace engine {

ScreenPicture& ScreenPicture::Of(App& app) {
  if (auto* pictures = app.Service<ScreenPicture>()) return *pictures;
  return app.AddService(std::make_unique<ScreenPicture>(app));
}

void ScreenPicture::Ask(std::string sprite, std::function<void(bool taken)> done) {
  requests_.push_back({std::move(sprite), std::move(done)});
}

std::vector<ScreenPicture::Request> ScreenPicture::Take() {
  // Leaves the queue empty, so a request is handed out only once.
  return std::exchange(requests_, {});
}

}  // namespace engine
