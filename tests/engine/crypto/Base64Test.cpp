/*
 * Checks Base64 in both directions against known pairs and makes sure that the decoder is strict
 * about padding, alphabet and whitespace.
 */
#include "engine/crypto/Base64.h"

#include <gtest/gtest.h>

namespace engine::crypto {
namespace {

struct Vector {
  std::string plain;
  std::string encoded;
};

// RFC 4648, section 10, plus bytes that use "+" and "/".
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xfb\xff\xbf", "+/+/"},
};

TEST(Base64, PublishedVectorsBothWays) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(Base64::Encode(v.plain), v.encoded);
    auto decoded = Base64::Decode(v.encoded);
    ASSERT_TRUE(decoded) << v.encoded;
    EXPECT_EQ(*decoded, v.plain);
  }
}

TEST(Base64, RefusesMalformedText) {
  // "Zh==" has valid letters and padding, but "h" is 33, whose low four bits are left over and not
  // zero; "f" encodes only as "Zg==".
  for (const char* bad :
       {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm 9", "Zm=v", "Zh==", "Zm9=Zm9v", "====", "Zm-_"}) {
    EXPECT_FALSE(Base64::Decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace engine::crypto
