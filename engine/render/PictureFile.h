#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Resources;

// A decoded picture, rows from the top, four bytes (RGBA) per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// The PNG or JPEG file a picture name ("Textures/Belt", with or without its extension) names under
// the content folder's resources, matched case-insensitively as every resource path is. Files of
// other kinds with the same stem (a record "Belt.json") are not pictures and are passed over.
std::optional<std::filesystem::path> FindPicture(const Resources& resources,
                                                 const std::string& name);

// Decodes a PNG or JPEG file; null with the decoder's reason in *error when it cannot.
std::optional<Picture> LoadPicture(const std::filesystem::path& file, std::string* error);

}  // namespace engine
