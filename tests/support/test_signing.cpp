// Signing and digests of fixtures with OpenSSL.
#include "tests/support/test_signing.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace qortest {

// The key is read from QOR_TEST_PRIVATE_KEY on the first call, inside a function-local static that
// a lambda initialises. If the lambda throws, the static stays uninitialised, so the next call
// tries again. The returned pointer stays owned by the static, and callers must not free it.
EVP_PKEY* TestPrivateKey() {
  static const PkeyPtr key = [] {
    std::FILE* file = std::fopen(QOR_TEST_PRIVATE_KEY, "rb");
    if (file == nullptr) throw std::runtime_error("test private key missing");
    // The file is closed before the result is checked, so a failed parse still closes the handle
    // before the throw.
    PkeyPtr read(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    if (!read) throw std::runtime_error("test private key unreadable");
    return read;
  }();
  return key.get();
}

PkeyPtr NewRsaKey() { return PkeyPtr(EVP_RSA_gen(1024)); }

std::string Base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. For example, 5 bytes give 4*((5+2)/3)+1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  // Drops the NUL: the returned length counts only the Base64 characters, which is 8 in the 5-byte
  // example.
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string SignBase64(std::string_view bytes, EVP_PKEY* key) {
  // EVP_DigestSign runs twice. The first call has a null buffer and only sets `length` to the
  // largest signature size. The second signs into a buffer of that size and sets `length` to the
  // bytes actually written.
  const MdCtxPtr context(EVP_MD_CTX_new());
  size_t length = 0;
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr,
                         key != nullptr ? key : TestPrivateKey()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  std::vector<unsigned char> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  return Base64({reinterpret_cast<const char*>(signature.data()), length});
}

std::string SignManifest(const std::string& manifest, EVP_PKEY* key) {
  static constexpr std::string_view kEmpty = "<signature/>";
  // The signature covers the manifest as given, still holding "<signature/>", not the text
  // returned. Only the first occurrence is replaced.
  const size_t at = manifest.find(kEmpty);
  if (at == std::string::npos) throw std::runtime_error("manifest has no <signature/>");
  std::string signedManifest = manifest;
  signedManifest.replace(at, kEmpty.size(),
                         "<signature>" + SignBase64(manifest, key) + "</signature>");
  return signedManifest;
}

namespace {

// Lower-case hex of the digest of `bytes` with `type`.
std::string DigestHex(std::string_view bytes, const EVP_MD* type) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // `length` becomes the digest size: 16 bytes for MD5 and 20 for SHA-1, so the result has 32 or
  // 40 hex digits.
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so the byte 0x3A gives "3a".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) { return DigestHex(bytes, EVP_md5()); }

std::string Sha1Hex(std::string_view bytes) { return DigestHex(bytes, EVP_sha1()); }

void WriteFile(const std::string& path, std::string_view bytes) {
  // `trunc` drops any earlier content. The single state check after the write covers both a failed
  // open and a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qortest
