/*
 * Checks Md5::Hex against fixed digests, compared as text, so lowercase hex is part of the
 * contract.
 */
#include "engine/crypto/Md5.h"

#include <gtest/gtest.h>

namespace engine::crypto {
namespace {

TEST(Md5, Rfc1321Vectors) {
  // The 80-digit input exceeds MD5's 64-byte block, so it alone tests carrying state between data
  // blocks.
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : vectors) EXPECT_EQ(Md5::Hex(input), digest) << input;
}

}  // namespace
}  // namespace engine::crypto
