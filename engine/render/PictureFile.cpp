/*
 * Finds a picture by its resource name and decodes picture files into RGBA bytes. FindPicture
 * compares the name with the files in its folder, ignoring case, and returns nothing when none
 * fits. LoadPicture takes a file path, such as the one found, and passes on the decoder's reason
 * when it fails.
 */
#include "engine/render/PictureFile.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "engine/core/Resources.h"

namespace engine {

namespace {

constexpr std::array<const char*, 3> kExtensions = {".png", ".jpg", ".jpeg"};

std::string Lower(std::string text) {
  // tolower is undefined for negative values, so each byte is taken as unsigned.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsPictureExtension(const std::string& extension) {
  std::string lower = Lower(extension);
  return std::find(kExtensions.begin(), kExtensions.end(), lower) != kExtensions.end();
}

}  // namespace

std::optional<std::filesystem::path> FindPicture(const Resources& resources,
                                                 const std::string& name) {
  std::filesystem::path asked(name);
  std::string stem = asked.filename().string();
  // Only a picture extension is cut off: "Belt.png" becomes "Belt", while "Belt.v2" stays whole
  // and can match "Belt.v2.png".
  if (IsPictureExtension(asked.extension().string())) stem = asked.stem().string();
  if (stem.empty() || stem == "." || stem == "..") return std::nullopt;
  auto folder = resources.FindFolder(asked.parent_path().generic_string());
  if (!folder) return std::nullopt;
  std::vector<std::filesystem::path> matches;
  std::error_code ec;
  // With ec passed, a folder that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
    const auto& path = entry.path();
    if (!entry.is_regular_file(ec) || !IsPictureExtension(path.extension().string())) continue;
    if (Lower(path.stem().string()) == Lower(stem)) matches.push_back(path);
  }
  if (matches.empty()) return std::nullopt;
  std::sort(matches.begin(), matches.end());  // the same choice on every run
  return matches.front();
}

std::optional<Picture> LoadPicture(const std::filesystem::path& file, std::string* error) {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load(file.string().c_str(), &width, &height, &channels, 4), stbi_image_free);
  if (!pixels) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "cannot be decoded";
    return std::nullopt;
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  // The cast comes first so the byte count is multiplied as size_t, not int.
  picture.rgba.assign(pixels.get(), pixels.get() + static_cast<size_t>(width) * height * 4);
  return picture;
}

}  // namespace engine
