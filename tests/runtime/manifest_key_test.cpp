// The built-in keys: the product's key has the published form, tests verify with the test key,
// and the launcher executables carry the product's key only.
#include "runtime/manifest_key.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/base64.h"
#include "platform/text.h"
#include "runtime/crypto_support.h"
#include "runtime/manifest_key_texts.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_signing.h"

namespace qortest {
namespace {

// Splits the text on '\n' and drops the newlines. The loop stops once `start` reaches the size, so
// a trailing newline adds no empty last line: "a\nb\n" gives {"a","b"}, while "a\n\nb" keeps its
// empty middle line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::wstring Wide(std::string_view text) { return platform::DecodeUtf8(text); }

// The Base64 lines between the markers.
std::vector<std::string> Base64Lines(std::string_view pem) {
  // Drops the first and last lines, which are the BEGIN and END markers. This relies on Lines not
  // returning an empty line for the PEM's trailing newline. A text of fewer than two lines would
  // make this range invalid.
  std::vector<std::string> lines = Lines(pem);
  return {lines.begin() + 1, lines.end() - 1};
}

TEST(ManifestKeyTest, BothKeysHaveThePublishedForm) {
  for (const std::string_view pem : {std::string_view(kProductionManifestPublicKeyPem),
                                     std::string_view(kTestManifestPublicKeyPem)}) {
    // 272 bytes is the six line lengths checked below plus one newline each: 27 + 3 × 65 + 25 +
    // 25.
    ASSERT_EQ(pem.size(), 272u);
    ASSERT_TRUE(pem.ends_with('\n'));
    const std::vector<std::string> lines = Lines(pem);
    std::vector<size_t> lengths;
    for (const std::string& line : lines) lengths.push_back(line.size());
    EXPECT_EQ(lengths, (std::vector<size_t>{26, 64, 64, 64, 24, 24}));
    EXPECT_EQ(lines.front(), "-----BEGIN PUBLIC KEY-----");
    EXPECT_EQ(lines.back(), "-----END PUBLIC KEY-----");

    const PkeyPtr key = LoadPublicKeyFromPem(pem);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 1024);
    // With a null output buffer, i2d_PUBKEY only returns the DER length, so this compares the
    // encoded size without writing anything.
    EXPECT_EQ(i2d_PUBKEY(key.get(), nullptr), 162);
  }
  // The two keys must differ, or the verification test below could not tell them apart.
  EXPECT_NE(std::string_view(kProductionManifestPublicKeyPem),
            std::string_view(kTestManifestPublicKeyPem));
}

TEST(ManifestKeyTest, TestsVerifyWithTheTestKeyOnly) {
  EXPECT_EQ(ManifestPublicKeyPem(), std::string_view(kTestManifestPublicKeyPem));

  const std::string bytes = "signed by the test key";
  const std::string signature = SignBase64(bytes);
  const std::string raw = Base64Decode(Wide(signature));
  // 128 raw bytes make 43 Base64 groups of four characters, which is 172 characters.
  ASSERT_EQ(signature.size(), 172u);
  ASSERT_EQ(raw.size(), 128u);  // one 1024-bit block
  // Checks a SHA-256 signature over `bytes` with the given key. If the key fails to load, the init
  // call fails and the lambda gives false.
  const auto verifies = [&](std::string_view pem) {
    const PkeyPtr key = LoadPublicKeyFromPem(pem);
    const MdCtxPtr context(EVP_MD_CTX_new());
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(raw.data()),
                            raw.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size()) == 1;
  };
  EXPECT_TRUE(verifies(kTestManifestPublicKeyPem));
  EXPECT_FALSE(verifies(kProductionManifestPublicKeyPem));
  GetCryptoErrorText();
}

TEST(ManifestKeyTest, LaunchersCarryTheProductKeyOnly) {
  for (const Edition edition : {Edition::Main64, Edition::Compat32}) {
    // An empty read fails the case here, so the absence checks below cannot pass just because
    // nothing was read.
    const std::string binary = ReadFileBytes(LauncherPath(edition));
    ASSERT_FALSE(binary.empty()) << LauncherPath(edition);
    // Each Base64 line of a PEM appears byte for byte in a binary that embeds that text, so a
    // plain substring search finds it.
    for (const std::string& line : Base64Lines(kProductionManifestPublicKeyPem)) {
      EXPECT_NE(binary.find(line), std::string::npos) << line;
    }
    for (const std::string& line : Base64Lines(kTestManifestPublicKeyPem)) {
      EXPECT_EQ(binary.find(line), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace qortest
