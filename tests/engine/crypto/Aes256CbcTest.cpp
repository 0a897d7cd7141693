/*
 * Checks AES-256 in CBC mode against a published vector, then the padding rule and the refusal of
 * bad input. Key, vector and plain text are raw bytes decoded from hex, while the expected cipher
 * text stays in hex and is converted where needed. Failure shows as an empty result, not an
 * exception.
 */
#include "engine/crypto/Aes256Cbc.h"

#include <gtest/gtest.h>

#include "tests/engine/crypto/Hex.h"

namespace engine::crypto {
namespace {

using testing::FromHex;
using testing::ToHex;

// NIST SP 800-38A, F.2.5 and F.2.6 (CBC-AES256).
const std::string kKey =
    FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string kIv = FromHex("000102030405060708090a0b0c0d0e0f");
const std::string kPlain = FromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kCipher =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

TEST(Aes256Cbc, MatchesPublishedVectorAndAddsAFullPaddingBlock) {
  auto cipher = Aes256Cbc::Encrypt(kPlain, kKey, kIv);
  ASSERT_TRUE(cipher);
  // The plain text is 64 bytes, already whole blocks, and still gains a block of padding, making
  // 80. The published cipher text has no such block, so only the first 64 bytes are compared.
  ASSERT_EQ(cipher->size(), kPlain.size() + 16);
  EXPECT_EQ(ToHex(cipher->substr(0, kPlain.size())), kCipher);
  auto plain = Aes256Cbc::Decrypt(*cipher, kKey, kIv);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, kPlain);
}

TEST(Aes256Cbc, CipherLengthIsNextWholeBlock) {
  for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u}) {
    auto cipher = Aes256Cbc::Encrypt(std::string(length, 'x'), kKey, kIv);
    ASSERT_TRUE(cipher);
    // Padding adds 1 to 16 bytes: 15 gives 16, while 0 gives 16 and 16 gives 32.
    EXPECT_EQ(cipher->size(), (length / 16 + 1) * 16) << length;
  }
}

TEST(Aes256Cbc, RefusesBadSizesAndBadPadding) {
  EXPECT_FALSE(Aes256Cbc::Encrypt("x", kKey.substr(0, 31), kIv));
  EXPECT_FALSE(Aes256Cbc::Encrypt("x", kKey, kIv.substr(0, 15)));
  EXPECT_FALSE(Aes256Cbc::Decrypt("", kKey, kIv));
  EXPECT_FALSE(Aes256Cbc::Decrypt(std::string(15, 'a'), kKey, kIv));
  // The published cipher text without its padding block ends in a data block, not padding.
  EXPECT_FALSE(Aes256Cbc::Decrypt(FromHex(kCipher), kKey, kIv));
}

}  // namespace
}  // namespace engine::crypto
