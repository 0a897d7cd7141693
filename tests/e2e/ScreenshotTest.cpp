#include <gtest/gtest.h>
#include <spawn.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Pixel {
  int r = 0;
  int g = 0;
  int b = 0;
  int brightness() const { return r + g + b; }
};

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // In sanitizer builds the game's exit must not fail on what Mesa and D-Bus keep allocated until
  // the process ends; the game's own code is leak-checked by its unit tests.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
  }
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Picture {
 public:
  explicit Picture(const std::string& path) {
    data_.reset(stbi_load(path.c_str(), &width_, &height_, &channels_, 3));
  }
  bool loaded() const { return data_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  Pixel At(int x, int y) const {
    const unsigned char* p = data_.get() + (static_cast<size_t>(y) * width_ + x) * 3;
    return {p[0], p[1], p[2]};
  }
  template <class Pred>
  int Count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += pred(At(x, y)) ? 1 : 0;
    }
    return n;
  }

 private:
  struct Free {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
  };
  std::unique_ptr<unsigned char, Free> data_;
  int width_ = 0;
  int height_ = 0;
  int channels_ = 0;
};

bool Near(Pixel p, Pixel want, int tolerance) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}
bool Grass(Pixel p) {
  return p.g > p.r + 40 && p.g > p.b + 40;
}
bool Orange(Pixel p) {
  return p.r > 180 && p.g > 50 && p.g < 170 && p.b < 90;
}
bool White(Pixel p) {
  return p.r > 225 && p.g > 225 && p.b > 225;
}

// The demo course's sky (the camera's clear colour) and the HUD button's colour, from the scene.
constexpr Pixel kSky{140, 199, 245};
constexpr Pixel kButton{237, 51, 115};

// Each case takes its own picture: ctest runs every case in a process of its own anyway.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb)";
    path_ = (std::filesystem::temp_directory_path() /
             ("partyrun-e2e-" + std::to_string(getpid()) + ".png"))
                .string();
    int exit = RunProgram({"/bin/bash", PARTYRUN_SCREENSHOT_RUNNER, path_, "120", PARTYRUN_BINARY});
    ASSERT_EQ(exit, 0) << "the screenshot runner failed";
    picture_ = std::make_unique<Picture>(path_);
    ASSERT_TRUE(picture_->loaded()) << "no PNG at " << path_;
    ASSERT_EQ(picture_->width(), 1280);
    ASSERT_EQ(picture_->height(), 720);
  }
  void TearDown() override {
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  const Picture& picture() const { return *picture_; }

 private:
  std::string path_;
  std::unique_ptr<Picture> picture_;
};

TEST_F(ScreenshotTest, SkyFillsTheTop) {
  for (int x : {200, 640, 1100}) EXPECT_TRUE(Near(picture().At(x, 110), kSky, 10)) << x;
}

TEST_F(ScreenshotTest, GroundFillsTheBottom) {
  for (int x : {100, 400, 800}) EXPECT_TRUE(Grass(picture().At(x, 660))) << x;
}

TEST_F(ScreenshotTest, CharacterStandsInTheMiddle) {
  // The orange body around the centre, with the blue legs below it.
  EXPECT_GT(picture().Count(590, 340, 690, 430, Orange), 4000);
  auto blue = [](Pixel p) { return p.b > 120 && p.b > p.r + 60 && p.b > p.g + 60; };
  EXPECT_GT(picture().Count(600, 440, 680, 475, blue), 500);
}

TEST_F(ScreenshotTest, CharacterCastsAShadowOnTheGround) {
  // Lit grass far from anything, then grass beside the character's feet that is much darker.
  int lit = picture().At(400, 660).brightness();
  auto shaded = [lit](Pixel p) { return Grass(p) && p.brightness() < lit * 3 / 4; };
  EXPECT_GT(picture().Count(640, 410, 760, 480, shaded), 300);
  EXPECT_EQ(picture().Count(100, 600, 300, 700, shaded), 0);
}

TEST_F(ScreenshotTest, HudTextAndButtonAreDrawn) {
  // The title: white glyphs over the sky in the upper left, not a white block.
  int glyphs = picture().Count(24, 20, 520, 66, White);
  int sky = picture().Count(24, 20, 520, 66, [](Pixel p) { return Near(p, kSky, 10); });
  EXPECT_GT(glyphs, 1500);
  EXPECT_GT(sky, glyphs);
  // The button in the lower right, with its white label.
  EXPECT_TRUE(Near(picture().At(1030, 630), kButton, 12));
  EXPECT_GT(picture().Count(1060, 630, 1200, 680, White), 300);
}

}  // namespace
