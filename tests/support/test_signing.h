// Test and benchmark support: signs fixtures with the test key's private half and computes
// their MD5 through OpenSSL, never through the code under test.
#pragma once

#include <string>
#include <string_view>

#include "foundation/openssl_handles.h"

namespace qortest {

// The test key's private half (tests/fixtures/keys), read once.
EVP_PKEY* TestPrivateKey();

// A fresh 1024-bit RSA key that no program trusts.
PkeyPtr NewRsaKey();

// One-line padded Base64 of `bytes`.
std::string Base64(std::string_view bytes);

// Base64 of the RSASSA-PKCS1-v1_5 SHA-256 signature of `bytes` with `key` (the test key when null).
std::string SignBase64(std::string_view bytes, EVP_PKEY* key = nullptr);

// `manifest` signed as the publisher does: its bytes, holding "<signature/>", are signed, then
// "<signature>BASE64</signature>" takes that element's place (with `key`; the test key when null).
std::string SignManifest(const std::string& manifest, EVP_PKEY* key = nullptr);

// 32 lower-case hex digits of the MD5 of `bytes`.
std::string Md5Hex(std::string_view bytes);

// 40 lower-case hex digits of the SHA-1 of `bytes`.
std::string Sha1Hex(std::string_view bytes);

// Writes `bytes` to `path`, replacing any file there.
void WriteFile(const std::string& path, std::string_view bytes);

}  // namespace qortest
