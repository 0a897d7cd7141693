/*
 * Opens an SDL window with an OpenGL context and keeps it in step with the App's Screen and Input.
 * OnFrameEnd first drains SDL's events, then FollowScreen compares the Screen's wishes with the
 * members that hold what was last applied. UpdateSize writes the size the window really has back
 * to the Screen, so a wish the system refused does not come up again every frame. Handle takes
 * window and lifecycle events itself; the rest go on to the SdlInputSource that the Input polls.
 */
#include "engine/platform/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/platform/Browser.h"
#include "engine/platform/SdlInputSource.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER;

std::string SdlError(const std::string& what) {
  return what + ": " + SDL_GetError();
}

// SDL reads these attributes while it creates the window and the context, so they must be set
// before both.
void RequestCoreContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
}

}  // namespace

// Works in the order SDL needs: subsystems, attributes, window, context. Each failure undoes the
// steps already taken and returns null. Once the Window object exists it owns all of them, and its
// destructor gives them back.
std::unique_ptr<Window> Window::Create(App& app, const WindowOptions& options, std::string* error) {
  // Each window holds one reference on SDL's video part; SDL counts them itself.
  if (SDL_InitSubSystem(kSubsystems) != 0) {
    if (error) *error = SdlError("no video device");
    return nullptr;
  }
  RequestCoreContext();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       options.width, options.height, flags);
  if (!window) {
    // The error text is read before the cleanup, as a later SDL call may replace it.
    if (error) *error = SdlError("cannot open a window");
    SDL_QuitSubSystem(kSubsystems);
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    if (error) *error = SdlError("no OpenGL 3.3 core context");
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(kSubsystems);
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Window> result(new Window(app, window, context));
  result->fullScreen_ = options.fullScreen;
  result->SetVSync(options.vSync);
  result->vSyncCount_ = options.vSync ? 1 : 0;
  auto& screen = Screen::Of(app);
  screen.vSyncCount = result->vSyncCount_;
  LinkOpener::Of(app).SetSystemOpen(OpenInBrowser);
  // The constructor's UpdateSize reported the size while fullScreen_ was still false. This reports
  // it again with the real mode, so the first FollowScreen finds no difference to act on.
  screen.SetResolution(result->pixelWidth_, result->pixelHeight_, result->fullScreen_);
  return result;
}

Window::Window(App& app, SDL_Window* window, SDL_GLContext context)
    : app_(app), window_(window), context_(context), input_(std::make_shared<SdlInputSource>()) {
  SDL_GL_MakeCurrent(window_, context_);
  Input::Of(app_).AddSource(input_);
  UpdateSize();
}

// The App's other services may already be gone, so they are not touched here; the Input keeps
// the (by then silent) source alive itself.
Window::~Window() {
  // The callback frees GL objects, so it needs this context current. std::exchange empties the
  // member before the call, so the callback runs once and may itself call SetContextRelease
  // without destroying the function that is running.
  if (contextRelease_) {
    SDL_GL_MakeCurrent(window_, context_);
    std::exchange(contextRelease_, nullptr)();
  }
  for (auto& [id, controller] : controllers_) SDL_GameControllerClose(controller);
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(kSubsystems);
}

// Events go first, so FollowScreen compares the Screen with the window's size after any resize in
// this batch.
void Window::OnFrameEnd() {
  PumpEvents();
  FollowScreen();
}

void Window::FollowScreen() {
  auto& screen = Screen::Of(app_);
  // Any count above 0 turns sync on; 2 acts the same as 1.
  if (screen.vSyncCount != vSyncCount_) {
    vSyncCount_ = screen.vSyncCount;
    SetVSync(vSyncCount_ > 0);
  }
  if (screen.fullScreen() != fullScreen_) {
    // Saved first, because SetFullScreen calls UpdateSize, which overwrites the Screen's size with
    // the window's.
    int width = screen.width();
    int height = screen.height();
    bool wanted = screen.fullScreen();
    SetFullScreen(wanted);
    if (fullScreen_ != wanted) {
      UpdateSize();  // refused: the Screen shows the window as it is
      return;
    }
    // When full screen was entered, the size asked with it is dropped: SetFullScreen has already
    // reported the real one.
    if (fullScreen_) return;
    // Leaving full screen: the size asked together with it.
    screen.SetResolution(width, height, false);
  }
  if (screen.width() == pixelWidth_ && screen.height() == pixelHeight_) return;
  if (fullScreen_) {
    UpdateSize();  // a full-screen window keeps the desktop's size
    return;
  }
  // SDL_SetWindowSize takes window points while the Screen counts pixels: at a scale of 2, 2560
  // pixels become 1280 points. The result is at least 1, as SDL accepts no empty window.
  auto points = [this](int pixels) {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(pixels) / pixelScale_)));
  };
  SDL_SetWindowSize(window_, points(screen.width()), points(screen.height()));
  // Reads back the size the system granted. Otherwise a limited size would differ from the
  // Screen's and be asked for again every frame.
  UpdateSize();
}

void Window::MakeContextCurrent() {
  SDL_GL_MakeCurrent(window_, context_);
}

void Window::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event);
  ApplyCursorLock();
  ReadBattery();
}

void Window::ReadBattery() {
  // The system sends no event when the charge changes; a reading every few seconds is plenty.
  Uint64 now = SDL_GetTicks64();
  // 0 means never read, so the first call reads at once. That is why a clock of 0 is stored as 1.
  // After a reading at 5000 ms the next one comes at 15000 ms or later.
  if (batteryReadAt_ != 0 && now - batteryReadAt_ < kBatteryReadMs) return;
  batteryReadAt_ = now == 0 ? 1 : now;
  int percent = -1;
  SDL_PowerState state = SDL_GetPowerInfo(nullptr, &percent);
  // Also true while charging or charged: it tells that the device has a battery, not that it runs
  // on it. Without one, or with an unknown percentage (-1), the Input gets no level.
  bool onBattery = state == SDL_POWERSTATE_ON_BATTERY || state == SDL_POWERSTATE_CHARGING ||
                   state == SDL_POWERSTATE_CHARGED;
  Input::Of(app_).SetBatteryLevel(onBattery && percent >= 0
                                      ? std::optional<float>(static_cast<float>(percent) / 100.0f)
                                      : std::nullopt);
}

void Window::Handle(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    app_.Quit();
    return;
  }
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        // SDL sends SDL_QUIT by itself only when the last window closes, so the close event ends
        // the App too.
        app_.Quit();
        return;
      // This event follows a size change from the user and from the program alike, unlike
      // SDL_WINDOWEVENT_RESIZED.
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        UpdateSize();
        return;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys let go while another window has the focus send no key-up here, so without this they
        // would stay held. It happens before listeners hear of the lost focus.
        Input::Of(app_).ReleaseAll();
        app_.focusChanged.Invoke(false);
        return;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        app_.focusChanged.Invoke(true);
        return;
      case SDL_WINDOWEVENT_MINIMIZED:
        app_.paused.Invoke(true);
        return;
      case SDL_WINDOWEVENT_RESTORED:
        app_.paused.Invoke(false);
        return;
      default:
        return;
    }
  }
  // A phone's system sends the program to the background and back.
  if (event.type == SDL_APP_WILLENTERBACKGROUND) {
    app_.paused.Invoke(true);
    return;
  }
  if (event.type == SDL_APP_DIDENTERFOREGROUND) {
    app_.paused.Invoke(false);
    return;
  }
  // Controller events pass through both paths: sticks and plugging are dealt with here, buttons
  // become keys in Push.
  HandleController(event);
  // The repeat test keeps a held F11 from toggling over and over. The key is not used up: Push
  // still gets it.
  if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11 && !event.key.repeat) {
    SetFullScreen(!fullScreen_);
  }
  input_->Push(event, Vec2(pixelWidth_, pixelHeight_), pixelScale_);
}

void Window::HandleController(const SDL_Event& event) {
  auto& input = Input::Of(app_);
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (!controller) return;
      // For a device that was added, cdevice.which is a device index; for one removed it is an
      // instance id. The map is keyed by instance id so that the removal finds its controller.
      SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      controllers_[id] = controller;
      app_.log().Info(
          std::string("game controller connected: ") +
          (SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "unnamed"));
      return;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = controllers_.find(event.cdevice.which);
      if (it == controllers_.end()) return;
      SDL_GameControllerClose(it->second);
      controllers_.erase(it);
      // An unplugged stick sends no more motion, so a deflection it held would otherwise stay on
      // the axes.
      input.SetAxisOverride("Horizontal", std::nullopt);
      input.SetAxisOverride("Vertical", std::nullopt);
      return;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const char* axis = nullptr;
      bool flip = false;
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) axis = "Horizontal";
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        axis = "Vertical";
        flip = true;
      }
      // The right stick and the triggers name no axis and end here.
      if (!axis) return;
      float value = SdlInputSource::StickValue(event.caxis.value, flip);
      // A stick at rest gives the axis back to the keys.
      input.SetAxisOverride(axis, value == 0.0f ? std::nullopt : std::optional<float>(value));
      return;
    }
    default:
      return;
  }
}

// Reads the size in points and in pixels and tells the Screen. Pixels are kept at 1 or more, so
// the scale is never 0 and FollowScreen can divide by it. The scale comes from the widths alone:
// 2560 pixels over 1280 points give 2.
void Window::UpdateSize() {
  int points = 1;
  int unused = 0;
  SDL_GetWindowSize(window_, &points, &unused);
  SDL_GL_GetDrawableSize(window_, &pixelWidth_, &pixelHeight_);
  pixelWidth_ = std::max(1, pixelWidth_);
  pixelHeight_ = std::max(1, pixelHeight_);
  pixelScale_ = points > 0 ? static_cast<float>(pixelWidth_) / static_cast<float>(points) : 1.0f;
  auto& screen = Screen::Of(app_);
  screen.SetResolution(pixelWidth_, pixelHeight_, fullScreen_);
  float ddpi = 0.0f;
  // When the display cannot tell its density, the Screen keeps the value it had.
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_), &ddpi, nullptr, nullptr) == 0) {
    screen.SetDpi(ddpi);
  }
}

void Window::ApplyCursorLock() {
  bool locked = Input::Of(app_).cursorLocked();
  // SDL is called only when the wish changes, not every frame.
  if (locked == cursorLocked_) return;
  cursorLocked_ = locked;
  SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}

void Window::SetFullScreen(bool fullScreen) {
  // On failure fullScreen_ keeps its old value, which is how FollowScreen notices the refusal.
  if (SDL_SetWindowFullscreen(window_, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    app_.log().Warning(SdlError("cannot change full screen"));
    return;
  }
  fullScreen_ = fullScreen;
  UpdateSize();
}

void Window::SetVSync(bool on) {
  // Adaptive sync first where the driver has it, then plain sync.
  if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::SwapBuffers() {
  SDL_GL_SwapWindow(window_);
}

std::string Window::ClipboardText() const {
  // SDL allocates this text and the caller must free it with SDL_free, so it is copied first.
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  SDL_free(text);
  return result;
}

void Window::SetClipboardText(const std::string& text) {
  SDL_SetClipboardText(text.c_str());
}

}  // namespace engine
