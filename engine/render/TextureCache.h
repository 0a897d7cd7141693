#pragma once

#include <epoxy/gl.h>

#include <map>
#include <string>
#include <vector>

namespace engine {

class Log;
class Resources;

// GL textures made from the content folder's pictures (PNG or JPEG), one per name, made on first
// use. A name without a readable picture gives 0 (drawn untextured) and, when asked for, one
// warning, never one per frame. Needs the GL context current while it lives.
class TextureCache {
 public:
  enum class Use {
    Material,  // repeats, mipmapped, warns when missing
    Ui,        // clamped at the edges; a sprite without a picture is a plain tinted rectangle
  };

  TextureCache(const Resources& resources, Log& log, Use use)
      : resources_(resources), log_(log), use_(use) {}
  ~TextureCache() { Release(); }
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  GLuint Get(const std::string& name);
  // The texture of `name` holds these pixels (RGBA, top row first) from now on; a texture the
  // name had is reused, not leaked.
  void Put(const std::string& name, int width, int height, const std::vector<unsigned char>& rgba);
  // Frees every texture; later Get calls make them again.
  void Release();

 private:
  GLuint Make(const std::string& name);

  const Resources& resources_;
  Log& log_;
  Use use_;
  std::map<std::string, GLuint, std::less<>> textures_;
};

}  // namespace engine
