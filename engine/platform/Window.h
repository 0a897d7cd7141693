#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/AppService.h"
#include "engine/core/Math.h"

namespace engine {

class App;
class SdlInputSource;

struct WindowOptions {
  std::string title = "partyrun";
  int width = 1280;  // window points; the drawable may hold more pixels on high-DPI screens
  int height = 720;
  bool fullScreen = false;
  bool resizable = true;
  bool vSync = true;
};

// The App's desktop window with its OpenGL 3.3 core context. At the end of each frame it takes
// the system's events: input waits for the App's Input at the next frame start (the Input service
// exists before the window, so it runs first), a resize goes to the Screen, a close request ends
// the App. F11 toggles full screen. The window follows the Screen: a resolution, full-screen
// mode or vertical sync that game code sets there is applied at the end of the frame (a
// full-screen window keeps the desktop's size). Game controllers join as they are plugged in: their
// buttons are keys, the left stick holds the "Horizontal" and "Vertical" axes while it is pushed.
// Focus changes and the system's pause and resume (a minimised window, a phone's background) are
// raised as the App's focusChanged and paused events. The drawing layer presents through
// SwapBuffers().
class Window final : public AppService {
 public:
  // The window, or null with the reason in *error when there is no display or no OpenGL 3.3.
  static std::unique_ptr<Window> Create(App& app, const WindowOptions& options, std::string* error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void OnFrameEnd() override;
  // Takes the system's events now (also done at the end of every frame).
  void PumpEvents();

  // The drawable's size in pixels.
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  // Pixels per window point (2 on a typical high-DPI screen).
  float pixelScale() const { return pixelScale_; }
  SDL_Window* native() const { return window_; }

  void SetFullScreen(bool fullScreen);
  bool fullScreen() const { return fullScreen_; }
  void SetVSync(bool on);
  void SwapBuffers();
  // Applies what game code changed on the Screen (also done at the end of every frame).
  void FollowScreen();
  // The drawing layer frees its GL objects in this window's context, whichever was current.
  void MakeContextCurrent();

  // Called once before the OpenGL context goes away, so what lives in it is freed while it is
  // current. The drawing layer sets it, and clears it (an empty function) when it goes first.
  void SetContextRelease(std::function<void()> release) { contextRelease_ = std::move(release); }

  std::string ClipboardText() const;
  void SetClipboardText(const std::string& text);

 private:
  Window(App& app, SDL_Window* window, SDL_GLContext context);
  void Handle(const SDL_Event& event);
  void UpdateSize();
  void ApplyCursorLock();
  void ReadBattery();
  void HandleController(const SDL_Event& event);

  App& app_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::shared_ptr<SdlInputSource> input_;
  std::function<void()> contextRelease_;
  int pixelWidth_ = 1;
  int pixelHeight_ = 1;
  float pixelScale_ = 1.0f;
  bool fullScreen_ = false;
  int vSyncCount_ = -1;  // as last applied
  bool cursorLocked_ = false;
  static constexpr Uint64 kBatteryReadMs = 10000;
  Uint64 batteryReadAt_ = 0;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace engine
