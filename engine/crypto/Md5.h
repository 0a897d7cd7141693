#pragma once

#include <string>
#include <string_view>

namespace engine::crypto {

class Md5 {
 public:
  // The digest of the bytes as 32 lowercase hexadecimal digits.
  static std::string Hex(std::string_view bytes);
};

}  // namespace engine::crypto
