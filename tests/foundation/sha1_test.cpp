// SHA-1 over the low bytes of UTF-16 units, checked against published digests and OpenSSL.
#include "foundation/sha1.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

namespace {

// Hashes the bytes with OpenSSL and spells the 20-byte digest as 40 lowercase hex digits, high
// nibble first, so it compares directly with Sha1HexOfText; byte 0xA9 becomes 'a' then '9'.
std::wstring OpenSslSha1Hex(const std::string& bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::wstring hex;
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  for (unsigned char byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

TEST(Sha1Test, PublishedDigests) {
  EXPECT_EQ(Sha1HexOfText(L""), L"da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1HexOfText(L"abc"), L"a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha1Test, BlockBoundariesMatchOpenSsl) {
  // These lengths sit on SHA-1 padding edges: 55 bytes still leave room for the length field in
  // one 64-byte block, 56 need a second block, and 64, 65, 119, 120 and 128 cross the later block
  // ends.
  for (const size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    std::wstring text;
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
      // Characters above U+00FF: only their low byte counts.
      const wchar_t c = static_cast<wchar_t>(i % 3 == 0 ? 0x4100 + i : L'a' + i % 26);
      // Every third unit is 0x4100 + i, and since i stays below 0x100 its low byte is i itself, so
      // c & 0xFF is exactly the byte the hash should see.
      text.push_back(c);
      bytes.push_back(static_cast<char>(c & 0xFF));
    }
    EXPECT_EQ(Sha1HexOfText(text), OpenSslSha1Hex(bytes)) << length;
  }
}

TEST(Sha1Test, InputIsTheLowByteOfEachUtf16Unit) {
  // U+20AC and U+00AC share the low byte 0xAC, so both texts hash alike; for the emoji only the
  // two low bytes 0x3D and 0x00 of its units are hashed.
  EXPECT_EQ(Sha1HexOfText(L"x\u20ACy"), Sha1HexOfText(L"x\u00ACy"));
  // U+1F600 is the surrogate pair D83D DE00.
  EXPECT_EQ(Sha1HexOfText(L"\U0001F600"), OpenSslSha1Hex(std::string("\x3D\x00", 2)));
  // The NUL counts in the length-3 text, and the next check shows it is hashed rather than ending
  // the input.
  EXPECT_EQ(Sha1HexOfText(std::wstring(L"a\0b", 3)), OpenSslSha1Hex(std::string("a\0b", 3)));
  EXPECT_NE(Sha1HexOfText(std::wstring(L"a\0b", 3)), Sha1HexOfText(L"ab"));
}

TEST(Sha1Test, UpdateInPiecesAndFinalStartsAfresh) {
  const std::u16string text(200, u'q');
  Sha1 sha1;
  sha1.Update(std::u16string_view(text).substr(0, 1));
  sha1.Update(std::u16string_view(text).substr(1, 70));
  sha1.Update(std::u16string_view(text).substr(71));
  EXPECT_EQ(sha1.Final(), OpenSslSha1Hex(std::string(200, 'q')));
  // A second Final with no Update in between yields the empty-input digest, so Final leaves the
  // object ready for a new message.
  EXPECT_EQ(sha1.Final(), L"da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
