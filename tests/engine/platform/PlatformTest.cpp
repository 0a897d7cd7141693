/*
 * Checks the platform layer without opening a window or a browser. Hand-built SDL events go
 * through the static Translate, or through Push and Poll, and come out as engine input events or
 * nothing. The remaining tests cover the choice of data folder, which depends on environment
 * variables that are changed and then restored, and the filter that decides which links may be
 * opened.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/platform/Browser.h"
#include "engine/platform/SdlInputSource.h"
#include "engine/platform/UserDataFolder.h"

namespace engine {
namespace {

struct KeyCase {
  SDL_Keycode code;
  Key key;
};

class SdlKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeyTest, MapsToEngineKey) {
  EXPECT_EQ(SdlInputSource::KeyFromSdl(GetParam().code), GetParam().key);
}

// The keypad's Enter shares Key::Return with the main key, and Caps Lock stands for keys that have
// no engine counterpart and map to None.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeyTest,
    ::testing::Values(KeyCase{SDLK_a, Key::A}, KeyCase{SDLK_z, Key::Z},
                      KeyCase{SDLK_0, Key::Alpha0}, KeyCase{SDLK_9, Key::Alpha9},
                      KeyCase{SDLK_F1, Key::F1}, KeyCase{SDLK_F12, Key::F12},
                      KeyCase{SDLK_SPACE, Key::Space}, KeyCase{SDLK_KP_ENTER, Key::Return},
                      KeyCase{SDLK_ESCAPE, Key::Escape}, KeyCase{SDLK_LEFT, Key::LeftArrow},
                      KeyCase{SDLK_RSHIFT, Key::RightShift}, KeyCase{SDLK_CAPSLOCK, Key::None}));

// Starts from a zeroed event and fills in the key fields the tests need. A non-zero repeat marks a
// key-down that SDL generates while the key is held.
SDL_Event KeyEvent(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = code;
  e.key.repeat = repeat;
  return e;
}

TEST(SdlInputSource, KeysBecomeKeyEventsAndRepeatsAreDropped) {
  auto down = SdlInputSource::Translate(KeyEvent(SDL_KEYDOWN, SDLK_w), Vec2(100));
  ASSERT_TRUE(down);
  EXPECT_EQ(down->type, InputEvent::Type::KeyDown);
  EXPECT_EQ(down->key, Key::W);
  auto up = SdlInputSource::Translate(KeyEvent(SDL_KEYUP, SDLK_w), Vec2(100));
  ASSERT_TRUE(up);
  EXPECT_EQ(up->type, InputEvent::Type::KeyUp);
  EXPECT_FALSE(SdlInputSource::Translate(KeyEvent(SDL_KEYDOWN, SDLK_w, 1), Vec2(100)));
  // A key that maps to None yields no event at all, not an event carrying Key::None.
  EXPECT_FALSE(SdlInputSource::Translate(KeyEvent(SDL_KEYDOWN, SDLK_CAPSLOCK), Vec2(100)));
}

// The last argument scales window coordinates to pixels: with 2, the point (10, 20) becomes (20,
// 40). Relative motion is scaled in the same way.
TEST(SdlInputSource, MouseButtonsAndMotionAreScaledToPixels) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 10;
  e.button.y = 20;
  auto down = SdlInputSource::Translate(e, Vec2(800, 600), 2.0f);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->type, InputEvent::Type::PointerDown);
  EXPECT_EQ(down->pointerId, kMousePointerId);
  // SDL numbers the right button 3 and the engine numbers it 1, so subtracting one would give the
  // wrong button.
  EXPECT_EQ(down->button, 1);
  EXPECT_EQ(down->position, Vec2(20, 40));

  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = 5;
  m.motion.y = 6;
  m.motion.xrel = -1;
  m.motion.yrel = 3;
  auto move = SdlInputSource::Translate(m, Vec2(800, 600), 2.0f);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->type, InputEvent::Type::PointerMove);
  EXPECT_EQ(move->position, Vec2(10, 12));
  EXPECT_EQ(move->delta, Vec2(-2, 6));

  // The mouse events SDL makes up from touches are left out: the finger events carry them.
  m.motion.which = SDL_TOUCH_MOUSEID;
  EXPECT_FALSE(SdlInputSource::Translate(m, Vec2(800, 600), 2.0f));
}

// SDL reports fingers as fractions of the window, so the size argument matters here: 0.5 * 800 =
// 400 and 0.25 * 600 = 150. The finger's own id becomes the pointer id, which keeps several
// touches apart.
TEST(SdlInputSource, FingersUseWindowPixelsAndTheirOwnIds) {
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 3;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  auto down = SdlInputSource::Translate(e, Vec2(800, 600));
  ASSERT_TRUE(down);
  EXPECT_EQ(down->type, InputEvent::Type::PointerDown);
  EXPECT_EQ(down->pointerId, 3);
  EXPECT_EQ(down->position, Vec2(400, 150));
  // Both names refer to the same leading member of the SDL_Event union; the position fields keep
  // their values.
  e.type = e.tfinger.type = SDL_FINGERUP;
  auto up = SdlInputSource::Translate(e, Vec2(800, 600));
  ASSERT_TRUE(up);
  EXPECT_EQ(up->type, InputEvent::Type::PointerUp);
}

// Pushes three events and polls once. The two that translate must arrive in the order they were
// pushed, and the window event must leave no entry.
TEST(SdlInputSource, WheelAndTextAndPollOrder) {
  SdlInputSource source;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  // A flipped wheel reports the opposite sign, so y = 2 has to come out as -2.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  source.Push(wheel, Vec2(100), 1.0f);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "hé");
  source.Push(text, Vec2(100), 1.0f);
  SDL_Event other{};
  other.type = SDL_WINDOWEVENT;
  source.Push(other, Vec2(100), 1.0f);
  std::vector<InputEvent> events;
  source.Poll(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, InputEvent::Type::Scroll);
  EXPECT_EQ(events[0].delta, Vec2(0, -2));
  EXPECT_EQ(events[1].text, "hé");
  events.clear();
  // The first Poll hands the queue over and empties it, so events are not delivered twice.
  source.Poll(events);
  EXPECT_TRUE(events.empty());
}

// Controller buttons come out as ordinary key events, so game code can read them like a keyboard.
// A button without a mapping gives nothing.
TEST(SdlInputSource, ControllerButtonsAreKeysAndSticksHaveADeadZone) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  auto jump = SdlInputSource::Translate(e, Vec2(100));
  ASSERT_TRUE(jump);
  EXPECT_EQ(jump->type, InputEvent::Type::KeyDown);
  EXPECT_EQ(jump->key, Key::Space);
  e.type = SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  auto left = SdlInputSource::Translate(e, Vec2(100));
  ASSERT_TRUE(left);
  EXPECT_EQ(left->type, InputEvent::Type::KeyUp);
  EXPECT_EQ(left->key, Key::LeftArrow);
  e.cbutton.button = SDL_CONTROLLER_BUTTON_LEFTSTICK;
  EXPECT_FALSE(SdlInputSource::Translate(e, Vec2(100)));

  struct Case {
    Sint16 raw;
    bool flip;
    float value;
  };
  // 6000 of 32767 is about 0.18 and still reads as zero. The last case fits a dead zone of 0.2
  // with the rest stretched to the full range: 19660 / 32767 = 0.6, and (0.6 - 0.2) / 0.8 = 0.5.
  // The case of -32768 with flip matters because its negation does not fit in a Sint16.
  const Case cases[] = {{0, false, 0.0f},     {3000, false, 0.0f},    {-6000, false, 0.0f},
                        {32767, false, 1.0f}, {-32768, false, -1.0f}, {32767, true, -1.0f},
                        {-32768, true, 1.0f}, {19660, false, 0.5f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(SdlInputSource::StickValue(c.raw, c.flip), c.value, 1e-3f) << c.raw;
  }
}

// Remembers an environment variable on construction and puts it back on destruction, even when a
// test returns early. A variable that was not set at first is removed again, not left empty. The
// name is kept as a pointer, so it must outlive the guard; string literals do.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A null value removes the variable, which is a different case from setting it to an empty
  // string.
  void Set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// One pair of variable settings and the folder they must lead to; a null pointer means the
// variable is not set.
struct FolderCase {
  const char* xdg;
  const char* home;
  std::string expected;  // empty: under the temporary folder
};

class UserDataFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserDataFolderTest, FollowsTheXdgRules) {
  // The guards must be created before Set is called, as they record the old values at
  // construction.
  EnvGuard xdg("XDG_DATA_HOME");
  EnvGuard home("HOME");
  xdg.Set(GetParam().xdg);
  home.Set(GetParam().home);
  auto expected = GetParam().expected.empty() ? std::filesystem::temp_directory_path() / "partyrun"
                                              : std::filesystem::path(GetParam().expected);
  EXPECT_EQ(UserDataFolder("partyrun"), expected);
}

// An absolute XDG_DATA_HOME wins. A relative one is ignored as if it were not set, which leads to
// .local/share under HOME. With neither variable set, the temporary folder is the last resort.
INSTANTIATE_TEST_SUITE_P(
    Rules, UserDataFolderTest,
    ::testing::Values(FolderCase{"/x/data", "/home/p", "/x/data/partyrun"},
                      FolderCase{"", "/home/p", "/home/p/.local/share/partyrun"},
                      FolderCase{"relative/dir", "/home/p", "/home/p/.local/share/partyrun"},
                      FolderCase{nullptr, "/home/p", "/home/p/.local/share/partyrun"},
                      FolderCase{nullptr, nullptr, ""}));

// A link passes when it has an http or https scheme in either letter case and a host that is
// present and does not start with a dash. Spaces and line breaks cause a refusal even when the
// rest is well formed.
TEST(Browser, OnlyWebLinksAreOpened) {
  struct Case {
    const char* url;
    bool web;
  };
  const Case cases[] = {
      {"https://example.org/news?id=1", true},
      {"HTTP://example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https:///path", false},
      {"https://-n.example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n", false},
      {"--help", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebLink(c.url), c.web) << c.url;
  // OpenInBrowser applies the filter itself and returns false, so callers need not check the link
  // first.
  EXPECT_FALSE(OpenInBrowser("file:///etc/passwd"));
}

}  // namespace
}  // namespace engine
