#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/Programs.h"

namespace {

using e2e::OnPath;
using e2e::RunProgram;

struct Pixel {
  int r = 0;
  int g = 0;
  int b = 0;
  int brightness() const { return r + g + b; }
};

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
    // The window starts at sign-in; these pictures are of the demo course.
    std::vector<std::string> run{
        "/bin/bash", PARTYRUN_SCREENSHOT_RUNNER, path_, "120", PARTYRUN_BINARY, "--", "--scene",
        "Demo"};
    for (const auto& arg : GameArguments()) run.push_back(arg);
    int exit = RunProgram(run);
    ASSERT_EQ(exit, 0) << "the screenshot runner failed";
    picture_ = std::make_unique<Picture>(path_);
    ASSERT_TRUE(picture_->loaded()) << "no PNG at " << path_;
    ASSERT_EQ(picture_->width(), 1280);
    ASSERT_EQ(picture_->height(), 720);
  }
  void TearDown() override {
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  virtual std::vector<std::string> GameArguments() const { return {}; }
  const Picture& picture() const { return *picture_; }

 private:
  std::string path_;
  std::unique_ptr<Picture> picture_;
};

// Where the touch layout puts the controls on a 1280x720 screen, from the demo scene: the
// fixed stick's base (240 px) centred 190 px in from the lower left corner with its knob in the
// middle, the jump button (170 px) centred 150 px in and 230 px up from the lower right.
struct Area {
  int x0, y0, x1, y1;
  int size() const { return (x1 - x0) * (y1 - y0); }
};
constexpr Area kStickBase{80, 420, 300, 640};
constexpr Area kStickKnob{150, 490, 230, 570};
constexpr Area kJumpButton{1055, 415, 1205, 565};
constexpr Area kJumpLabel{1070, 470, 1190, 510};

// Grass seen through the stick's translucent white base: much lighter than the lit grass.
bool Veiled(Pixel p) {
  return p.g > p.r + 10 && p.r > 130 && p.b > 120;
}
bool Yellow(Pixel p) {
  return p.r > 200 && p.g > 160 && p.b < 90;
}

class HandheldScreenshotTest : public ScreenshotTest {
 protected:
  std::vector<std::string> GameArguments() const override { return {"--handheld"}; }
  int Count(const Area& a, bool (*pred)(Pixel)) const {
    return picture().Count(a.x0, a.y0, a.x1, a.y1, pred);
  }
};

TEST_F(ScreenshotTest, SkyFillsTheTop) {
  for (int x : {200, 640, 1100}) EXPECT_TRUE(Near(picture().At(x, 110), kSky, 10)) << x;
}

TEST_F(ScreenshotTest, GroundFillsTheBottom) {
  for (int x : {100, 400, 800}) EXPECT_TRUE(Grass(picture().At(x, 660))) << x;
}

TEST_F(ScreenshotTest, CharacterStandsInTheMiddle) {
  // The orange body around the centre, with the legs below it, on the grass.
  EXPECT_GT(picture().Count(590, 340, 690, 430, Orange), 3000);
  EXPECT_GT(picture().Count(600, 430, 680, 475, Orange), 600);
  EXPECT_TRUE(Grass(picture().At(560, 470)));
  EXPECT_TRUE(Grass(picture().At(720, 470)));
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

TEST_F(ScreenshotTest, ADesktopShowsNoTouchControls) {
  for (Area a : {kStickKnob, kJumpButton}) {
    EXPECT_GT(picture().Count(a.x0, a.y0, a.x1, a.y1, Grass), a.size() * 9 / 10);
  }
}

TEST_F(HandheldScreenshotTest, TheStickSitsInTheLowerLeft) {
  // The base veils the grass around the knob, and the knob is (nearly) white.
  EXPECT_GT(Count(kStickBase, Veiled), kStickBase.size() / 2);
  EXPECT_GT(Count(kStickKnob, [](Pixel p) { return p.brightness() > 660; }),
            kStickKnob.size() * 9 / 10);
  // Outside the base: plain grass again.
  EXPECT_TRUE(Grass(picture().At(kStickBase.x1 + 40, 530)));
}

TEST_F(HandheldScreenshotTest, TheJumpButtonSitsAboveThePlayButton) {
  EXPECT_GT(Count(kJumpButton, Yellow), kJumpButton.size() / 2);
  EXPECT_GT(Count(kJumpLabel, White), 400);
  // The play button is still where it was, below.
  EXPECT_TRUE(Near(picture().At(1030, 630), kButton, 12));
}

}  // namespace
