/*
 * Draws the App's UI through an ImGui context of its own, using ImGui's background draw list and
 * no windows. Create sets up the context, fonts and GL backend; each Draw then walks the items of
 * BuildUiDrawList in order, so later ones cover earlier ones. Images become plain or textured
 * rectangles, while text runs are cut into tokens, gathered into lines and only then aligned,
 * since alignment needs the finished sizes. Creation, drawing and destruction all need the GL
 * context current.
 */
#include "engine/render/UiRenderer.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <vector>

#include "engine/core/App.h"

namespace engine {

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
// The order matters: FontFor adds 1 for bold and 2 for italic to get the index.
constexpr const char* kFontFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                       "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};
// Glyphs are rasterised once at this size and scaled to each text's size.
constexpr float kFontPixels = 40.0f;

ImU32 ToImColor(Color c) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, c.w));
}

// Restores the ImGui context that was current, so Apps side by side keep their own.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// The smallest unit of layout: a line can break between pieces but not inside one.
struct Piece {
  ImFont* font = nullptr;
  float size = 0.0f;
  ImU32 color = 0;
  std::string text;
  std::string sprite;  // an inline sprite instead of text
  float width = 0.0f;
};

struct Line {
  std::vector<Piece> pieces;
  float width = 0.0f;
  float height = 0.0f;
};

float Measure(const Piece& piece) {
  // Inline sprites are square, as wide as the text size is high.
  if (!piece.sprite.empty()) return piece.size;
  return piece.font->CalcTextSizeA(piece.size, FLT_MAX, 0.0f, piece.text.c_str()).x;
}

// Words with the spaces after them, and line breaks as their own tokens.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    if (c == '\n') {
      if (!current.empty()) tokens.push_back(current);
      tokens.emplace_back("\n");
      current.clear();
      continue;
    }
    // A token ends where a word starts after spaces: "ab  cd" gives "ab  " and "cd", so a wrap
    // between them leaves the spaces on the upper line.
    if (c != ' ' && !current.empty() && current.back() == ' ') {
      tokens.push_back(current);
      current.clear();
    }
    current += c;
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

void Place(std::vector<Line>& lines, Piece piece, float maxWidth, bool wrap) {
  piece.width = Measure(piece);
  Line* line = &lines.back();
  // With a limit of 100 and 80 used, a piece of 20 stays and one of 30 wraps. An empty line takes
  // its piece whatever the width, so an overlong word sticks out instead of leaving a blank line
  // above it.
  if (wrap && !line->pieces.empty() && line->width + piece.width > maxWidth) {
    lines.emplace_back();
    // Growing the vector may move its lines, so the old pointer must not be used again.
    line = &lines.back();
  }
  line->width += piece.width;
  line->height = std::max(line->height, piece.size);
  line->pieces.push_back(std::move(piece));
}

float AlignOffset(int column, float room) {
  if (column == 1) return room * 0.5f;
  if (column == 2) return room;
  return 0.0f;
}

}  // namespace

std::unique_ptr<UiRenderer> UiRenderer::Create(App& app, std::string* error) {
  std::unique_ptr<UiRenderer> ui(new UiRenderer(app));
  if (!ui->Init(error)) return nullptr;
  return ui;
}

UiRenderer::UiRenderer(App& app)
    : app_(app), textures_(app.resources(), app.log(), TextureCache::Use::Ui) {}

UiRenderer::~UiRenderer() {
  textures_.Release();
  if (!context_) return;
  ContextScope scope(context_);
  // Also reached when Init failed, in which case the backend may have nothing to shut down.
  if (ImGui::GetIO().BackendRendererUserData) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(context_);
}

bool UiRenderer::Init(std::string* error) {
  context_ = ImGui::CreateContext();
  ContextScope scope(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the UI's layout is kept between runs
  io.LogFilename = nullptr;
  // Pairs of first and last character, ended by 0. Static because ImGui keeps the pointer and
  // reads it when the font atlas is built, after this function has returned.
  static const ImWchar kRanges[] = {0x0020, 0x024F, 0x2010, 0x205E, 0x20AC, 0x20AC, 0};
  for (int i = 0; i < 4; ++i) {
    std::string path = std::string(kFontDir) + kFontFiles[i];
    if (std::filesystem::exists(path)) {
      fonts_[i] = io.Fonts->AddFontFromFileTTF(path.c_str(), kFontPixels, nullptr, kRanges);
    }
    // Index 0 is settled first, with ImGui's font if need be, so the other three can fall back to
    // it and no entry stays null.
    if (!fonts_[i] && i == 0) {
      app_.log().Warning("no DejaVu Sans font at " + path + "; texts use ImGui's own font");
      fonts_[0] = io.Fonts->AddFontDefault();
    }
    if (!fonts_[i]) fonts_[i] = fonts_[0];
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    if (error) *error = "the UI's OpenGL backend did not start";
    return false;
  }
  return true;
}

ImFont* UiRenderer::FontFor(const TextStyle& style) const {
  return fonts_[(style.bold ? 1 : 0) + (style.italic ? 2 : 0)];
}

unsigned int UiRenderer::Texture(const std::string& sprite) {
  return textures_.Get(sprite);
}

void UiRenderer::DrawImage(ImDrawList& list, const UiDrawItem& item) {
  // A filled image covers only its visible part, also when drawn as a plain rectangle.
  const Rect& r = item.imageType == Image::Type::Filled ? item.visibleRect : item.rect;
  ImVec2 min(r.x, r.y);
  ImVec2 max(r.x + r.width, r.y + r.height);
  unsigned int texture = item.sprite.empty() ? 0 : Texture(item.sprite);
  if (!texture) {
    list.AddRectFilled(min, max, ToImColor(item.color));
    return;
  }
  // The shown part of a filled picture keeps its place in the picture.
  const Rect& full = item.rect;
  // For a picture 200 wide starting at x 100, a part ending at x 150 gets u 0.25, so the picture
  // is cut off rather than squeezed. A zero size gives 0 instead of a division by zero.
  auto u = [&](float x) { return full.width > 0 ? (x - full.x) / full.width : 0.0f; };
  auto v = [&](float y) { return full.height > 0 ? (y - full.y) / full.height : 0.0f; };
  list.AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture)), min, max,
                ImVec2(u(min.x), v(min.y)), ImVec2(u(max.x), v(max.y)), ToImColor(item.color));
}

void UiRenderer::DrawText(ImDrawList& list, const UiDrawItem& item) {
  // Starts with one line because Place and the line break below both use lines.back().
  std::vector<Line> lines(1);
  for (const TextRun& run : item.runs) {
    Piece base;
    base.font = FontFor(run.style);
    base.size = run.style.size * item.scaleFactor;
    Color c = run.style.color;
    // The item's alpha fades each run; its red, green and blue do not tint text.
    c.w *= item.color.w;
    base.color = ToImColor(c);
    if (run.isSprite()) {
      // A sprite without a name is looked up by its index as text, so index 3 asks for "3".
      base.sprite = run.sprite.empty() ? std::to_string(run.spriteIndex) : run.sprite;
      Place(lines, base, item.rect.width, item.wordWrap);
      continue;
    }
    for (auto& token : Tokens(run.text)) {
      if (token == "\n") {
        // Gives a line without pieces the height of its text, so blank lines keep their gap.
        lines.back().height = std::max(lines.back().height, base.size);
        lines.emplace_back();
        continue;
      }
      Piece piece = base;
      piece.text = std::move(token);
      Place(lines, piece, item.rect.width, item.wordWrap);
    }
  }
  float total = 0.0f;
  for (const Line& line : lines) total += line.height;
  // The value is read as a cell of a 3 by 3 grid, row by row: 5 gives column 2 and row 1,
  // right-aligned and vertically centred.
  int index = static_cast<int>(item.alignment);
  int column = index % 3;
  int row = index / 3;
  // Text taller than the rectangle makes the room negative, so centred text sticks out equally
  // above and below.
  float y = item.rect.y + AlignOffset(row, item.rect.height - total);
  for (const Line& line : lines) {
    float x = item.rect.x + AlignOffset(column, item.rect.width - line.width);
    for (const Piece& p : line.pieces) {
      float top = y + (line.height - p.size);
      if (!p.sprite.empty()) {
        unsigned int texture = Texture(p.sprite);
        if (texture) {
          list.AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture)),
                        ImVec2(x, top), ImVec2(x + p.size, top + p.size));
        }
      } else {
        list.AddText(p.font, p.size, ImVec2(x, top), p.color, p.text.c_str());
      }
      // Advances even when a sprite has no texture, leaving a gap that keeps the measured width
      // true.
      x += p.width;
    }
    y += line.height;
  }
}

int UiRenderer::Draw(int width, int height) {
  ContextScope scope(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  // ImGui asserts that the time step is above zero after its first frame, so a step of 0 is raised
  // to a tiny one.
  io.DeltaTime = std::max(app_.time().deltaTime(), 1e-4f);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImDrawList& list = *ImGui::GetBackgroundDrawList();
  for (const UiDrawItem& item : BuildUiDrawList(app_)) {
    if (item.clip) {
      const Rect& c = *item.clip;
      // The last argument intersects this rectangle with the clip already in force; the pop below
      // must stay paired with it.
      list.PushClipRect(ImVec2(c.x, c.y), ImVec2(c.x + c.width, c.y + c.height), true);
    }
    if (item.kind == UiDrawItem::Kind::Image) {
      DrawImage(list, item);
    } else {
      DrawText(list, item);
    }
    if (item.clip) list.PopClipRect();
  }
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  int calls = 0;
  // ImGui starts a new command when the texture or clip rectangle changes, so the returned sum
  // grows with such switches rather than with the number of items.
  for (int i = 0; i < data->CmdListsCount; ++i) calls += data->CmdLists[i]->CmdBuffer.Size;
  ImGui_ImplOpenGL3_RenderDrawData(data);
  return calls;
}

}  // namespace engine
