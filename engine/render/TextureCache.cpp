/*
 * Loads pictures into GL textures on demand and remembers each result by name. Get answers from
 * the map and calls Make only for a name it does not hold. Put writes pixels into the same map, so
 * a later Get returns them without looking for a file.
 */
#include "engine/render/TextureCache.h"

#include "engine/core/Log.h"
#include "engine/render/PictureFile.h"

namespace engine {

GLuint TextureCache::Get(const std::string& name) {
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  GLuint texture = Make(name);
  // A 0 is stored too, so a missing picture is not searched for again until Put replaces the entry
  // or Release clears the map.
  textures_.emplace(name, texture);
  return texture;
}

void TextureCache::Put(const std::string& name, int width, int height,
                       const std::vector<unsigned char>& rgba) {
  GLuint& texture = textures_[name];
  // A new name and one that failed earlier both hold 0 here; any other keeps its id, so ids
  // already handed out show the new pixels.
  if (!texture) glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // GL's default minifying filter expects mipmaps; none are made here, so without this the texture
  // would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void TextureCache::Release() {
  for (auto& [name, texture] : textures_) {
    if (texture) glDeleteTextures(1, &texture);
  }
  textures_.clear();
}

GLuint TextureCache::Make(const std::string& name) {
  bool warn = use_ == Use::Material;
  auto file = FindPicture(resources_, name);
  if (!file) {
    if (warn) log_.Warning("texture \"" + name + "\": no PNG or JPEG picture in resources");
    return 0;
  }
  std::string error;
  auto picture = LoadPicture(*file, &error);
  if (!picture) {
    if (warn) log_.Warning("texture \"" + name + "\": " + file->string() + ": " + error);
    return 0;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width, picture->height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, picture->rgba.data());
  // Clamping keeps linear filtering from blending a sprite's opposite edge into its border.
  GLint wrap = use_ == Use::Material ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (use_ == Use::Material) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace engine
