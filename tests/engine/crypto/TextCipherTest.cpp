#include "engine/crypto/TextCipher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace engine::crypto {
namespace {

const TextCipher& Cipher() {
  static const TextCipher cipher("N3BQ8W1XKZP5J7DHV2MT9CL4YR6FSG0E", "9081726354637281");
  return cipher;
}

// Expected values computed independently with `openssl enc -aes-256-cbc` and `base64`.
TEST(TextCipher, MatchesOpensslCommandLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Zj72lOlNUI/Z/SAc7aa14g=="},
      {"player1,secret", "R/JR93IN3AHW7SAzPonScg=="},
      {"abcdefghijklmno", "MeJa2/r797oEGFMLerAOQg=="},
      {"abcdefghijklmnop", "EkaGkxWF4uwK2W/+CcVGgScP6cweIz1nGiiynIY//JQ="},
  };
  for (const auto& [plain, stored] : cases) {
    EXPECT_EQ(Cipher().Encrypt(plain), stored) << plain;
    EXPECT_EQ(Cipher().Decrypt(stored), plain);
  }
}

TEST(TextCipher, NonAsciiCharactersBecomeQuestionMarks) {
  // Two-, three- and four-byte sequences and a stray continuation byte each become one "?".
  EXPECT_EQ(TextCipher::ToAscii("r\xc3\xa9sum\xc3\xa9,p\xe2\x82\xacss"), "r?sum?,p?ss");
  EXPECT_EQ(TextCipher::ToAscii("a\xf0\x9f\x98\x80z\x80"), "a?z?");
  EXPECT_EQ(Cipher().Encrypt("r\xc3\xa9sum\xc3\xa9,p\xc3\xa4ss"), "aeKKlgtquzmaAHGGIgXM/Q==");
  EXPECT_EQ(Cipher().Decrypt(Cipher().Encrypt("pa\xc3\xa9ss")), "pa?ss");
}

TEST(TextCipher, SamePlainTextGivesSameCipherText) {
  EXPECT_EQ(Cipher().Encrypt("same"), Cipher().Encrypt("same"));
}

TEST(TextCipher, ValuesItDidNotWriteFail) {
  TextCipher other("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "0000000000000000");
  const std::string foreign = other.Encrypt("player1,secret");
  const char* bad[] = {"", "not base64!", "Zm9vYmFy", foreign.c_str()};
  for (const char* value : bad) {
    // A wrong key passes the padding check about once in 256 values; this one is known not to.
    EXPECT_FALSE(Cipher().Decrypt(value)) << value;
  }
}

TEST(TextCipher, RefusesKeyAndVectorOfWrongShape) {
  EXPECT_THROW(TextCipher("short", "9081726354637281"), std::invalid_argument);
  EXPECT_THROW(TextCipher("N3BQ8W1XKZP5J7DHV2MT9CL4YR6FSG0E", "908172635463728"),
               std::invalid_argument);
  EXPECT_THROW(TextCipher("N3BQ8W1XKZP5J7DHV2MT9CL4YR6FSG0\xc3", "9081726354637281"),
               std::invalid_argument);
}

}  // namespace
}  // namespace engine::crypto
