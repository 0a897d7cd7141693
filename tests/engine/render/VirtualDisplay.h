#pragma once

#include <sys/types.h>

#include <string>

namespace engine::testing_render {

// A display to draw on: the one DISPLAY names, else a private Xvfb (Mesa's software renderer)
// started for this test and stopped with it. ready() is false, with the reason, when neither can
// be had; drawing tests then skip.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }

 private:
  void Start();

  pid_t server_ = 0;
  bool ready_ = false;
  std::string problem_;
};

}  // namespace engine::testing_render
