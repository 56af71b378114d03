// MD5 comparison and RSA-SHA256 verification with the built-in key.
#include "runtime/signature_checks.h"

#include <algorithm>
#include <vector>

#include "foundation/base64.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "runtime/crypto_support.h"
#include "runtime/file_digest.h"

namespace {

using Sha256Digest = std::array<unsigned char, 32>;

// EVP_PKEY_verify's result for the Base64 `signature` (CR and LF removed) over `digest` with
// the built-in key: 1 match, 0 mismatch; -1 when there is no key or no verification set-up.
int VerifyWithManifestKey(const std::wstring& signature, const Sha256Digest& digest) {
  const PkeyPtr key = LoadManifestPublicKey();
  std::wstring compact;
  compact.reserve(signature.size());
  for (const wchar_t c : signature) {
    if (c != L'\r' && c != L'\n') compact.push_back(c);
  }
  const std::string decoded = Base64Decode(compact);
  if (!key) return -1;
  PkeyCtxPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!context || EVP_PKEY_verify_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) <= 0) {
    return -1;
  }
  return EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(decoded.data()),
                         decoded.size(), digest.data(), digest.size());
}

}  // namespace

bool CheckFileMd5(const std::wstring& path, const std::wstring& expected) {
  std::vector<unsigned char> digest;
  const CWString actual = DigestFile(path, EVP_md5(), digest) && digest.size() == 16
                              ? CWString(DigestToHex(digest.data()))
                              : CWString();
  if (expected.empty()) {
    Log(1, L"Runtime package : %s :: (xml) <BLANK> vs %s (actual)\n", EscapeControls(path), actual);
    return false;
  }
  Log(10, L"Runtime package : %s :: (xml) %s vs %s (actual)\n", EscapeControls(path),
      EscapeControls(expected), actual);
  return expected.size() == actual.size() && actual.CompareNoCase(expected.c_str()) == 0;
}

bool VerifyFileSignature(const std::wstring& path, const std::wstring& signature) {
  // A file that cannot be read keeps the all-zero digest, which no signature matches.
  Sha256Digest digest{};
  std::vector<unsigned char> computed;
  if (DigestFile(path, EVP_sha256(), computed) && computed.size() == digest.size()) {
    std::copy(computed.begin(), computed.end(), digest.begin());
  }
  const int result = VerifyWithManifestKey(signature, digest);
  if (result == 0) {
    Log(1, L"RSA SHA256 verification failed on %s - %s\n", EscapeControls(path),
        GetCryptoErrorText());
  }
  return result == 1;
}

bool VerifyTextSignature(const std::wstring& text, const std::wstring& signature) {
  const int result = VerifyWithManifestKey(signature, Sha256OfText(text));
  if (result == 0) Log(1, L"RSA SHA256 verification failed - %s\n", GetCryptoErrorText());
  return result == 1;
}

Sha256Digest Sha256OfText(const std::wstring& text) {
  const std::string utf8 = WideToUtf8(text);
  Sha256Digest digest{};
  EVP_Digest(utf8.data(), utf8.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
  return digest;
}
