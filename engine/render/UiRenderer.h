#pragma once

#include <memory>
#include <string>

#include "engine/render/TextureCache.h"
#include "engine/ui/UiDrawList.h"

struct ImGuiContext;
struct ImDrawList;
struct ImFont;

namespace engine {

class App;

// Draws the App's canvases with Dear ImGui draw lists, in the App's own ImGui context: images as
// tinted rectangles or their PNG or JPEG pictures (resources/<sprite>.png or .jpg), texts in DejaVu
// Sans with their rich-text runs, clipped by their masks. Needs the App's OpenGL context to be
// current.
class UiRenderer {
 public:
  // Null, with the reason in *error, when the fonts or the ImGui OpenGL backend cannot start.
  static std::unique_ptr<UiRenderer> Create(App& app, std::string* error);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Draws every canvas over a framebuffer of this size; returns the draw calls it took.
  int Draw(int width, int height);
  // A picture made at run time (a screen picture) under a sprite name.
  void PutPicture(const std::string& sprite, int width, int height,
                  const std::vector<unsigned char>& rgba) {
    textures_.Put(sprite, width, height, rgba);
  }

 private:
  explicit UiRenderer(App& app);
  bool Init(std::string* error);
  void DrawImage(ImDrawList& list, const UiDrawItem& item);
  void DrawText(ImDrawList& list, const UiDrawItem& item);
  ImFont* FontFor(const TextStyle& style) const;
  unsigned int Texture(const std::string& sprite);

  App& app_;
  ImGuiContext* context_ = nullptr;
  ImFont* fonts_[4] = {};  // regular, bold, italic, bold italic
  TextureCache textures_;
};

}  // namespace engine
