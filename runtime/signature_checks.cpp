// MD5 comparison and RSA-SHA256 verification with the built-in key.
#include "runtime/signature_checks.h"

#include <string_view>

#include "foundation/base64.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "runtime/crypto_support.h"

namespace {

// Only A to Z are folded, so an upper-case `expected` such as "9E10..." still equals the
// lower-case hex in Md5Hex; any other character passes unchanged.
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c; }

// EVP_PKEY_verify's result for the decoded `signature` over `digest`; -1 without a key or a
// verification set-up.
int Verify(EVP_PKEY* key, const std::wstring& signature, const Sha256Digest& digest) {
  // CR and LF are dropped before Base64Decode, so a signature wrapped over several lines decodes
  // as one run.
  std::wstring compact;
  compact.reserve(signature.size());
  for (const wchar_t c : signature) {
    if (c != L'\r' && c != L'\n') compact.push_back(c);
  }
  const std::string decoded = Base64Decode(compact);
  // A null key gives -1 rather than 0, so VerifyDigestSignature gathers no error text and callers
  // report no mismatch line.
  if (key == nullptr) return -1;
  PkeyCtxPtr context(EVP_PKEY_CTX_new(key, nullptr));
  // A failed context or set-up also gives -1, which keeps 0 meaning only a real mismatch.
  if (!context || EVP_PKEY_verify_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) <= 0) {
    return -1;
  }
  // EVP_PKEY_verify gets the finished 32-byte digest; the context was told it is SHA-256 so the
  // RSA check compares against that hash.
  return EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(decoded.data()),
                         decoded.size(), digest.data(), digest.size());
}

Sha256Digest Sha256OfBytes(std::string_view bytes) {
  Sha256Digest digest{};
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
  return digest;
}

// Only a result of 0 is logged; -1 returns false without a line.
bool VerifyDigestWithManifestKey(const Sha256Digest& digest, const std::wstring& signature) {
  const PkeyPtr key = LoadManifestPublicKey();
  const SignatureOutcome outcome = VerifyDigestSignature(key.get(), signature, digest);
  if (outcome.result == 0) Log(1, L"RSA SHA256 verification failed - %s\n", outcome.errors);
  return outcome.result == 1;
}

}  // namespace

Md5Hex FileMd5Hex(FileHasher& hasher, const std::wstring& path) {
  FileDigests digests;
  // An unreadable file gives Md5Hex{}, whose leading NUL makes its hex empty, so no non-empty
  // `expected` matches it.
  if (!hasher.Hash(path, kDigestMd5, digests)) return Md5Hex{};
  return DigestToHex(digests.md5.data());
}

bool Md5Matches(const std::wstring& expected, const Md5Hex& actual) {
  // The view stops at the NUL, giving 32 characters for a digest and 0 for none.
  const std::string_view hex(actual.data());
  // Unequal lengths fail at once, e.g. 31 expected digits against 32 actual.
  if (expected.empty() || expected.size() != hex.size()) return false;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (AsciiLower(expected[i]) != static_cast<wchar_t>(hex[i])) return false;
  }
  return true;
}

bool ReportMd5Check(const std::wstring& path, const std::wstring& expected, const Md5Hex& actual) {
  if (expected.empty()) {
    Log(1, L"Runtime package : %s :: (xml) <BLANK> vs %s (actual)\n", EscapeControls(path),
        std::string_view(actual.data()));
    return false;
  }
  // The check keeps the two EscapeControls calls from running when level 10 is off.
  if (LogWanted(10)) {
    Log(10, L"Runtime package : %s :: (xml) %s vs %s (actual)\n", EscapeControls(path),
        EscapeControls(expected), std::string_view(actual.data()));
  }
  return Md5Matches(expected, actual);
}

bool CheckFileMd5(const std::wstring& path, const std::wstring& expected) {
  FileHasher hasher;
  return ReportMd5Check(path, expected, FileMd5Hex(hasher, path));
}

SignatureOutcome VerifyDigestSignature(EVP_PKEY* key, const std::wstring& signature,
                                       const Sha256Digest& digest) {
  SignatureOutcome outcome;
  outcome.result = Verify(key, signature, digest);
  // Error text is gathered only for a mismatch, from this thread's OpenSSL error queue.
  if (outcome.result == 0) outcome.errors = GetCryptoErrorText();
  return outcome;
}

Sha256Digest FileSha256(FileHasher& hasher, const std::wstring& path) {
  FileDigests digests;
  // The all-zero digest stands for an unreadable file.
  return hasher.Hash(path, kDigestSha256, digests) ? digests.sha256 : Sha256Digest{};
}

bool ReportFileSignature(const std::wstring& path, const SignatureOutcome& outcome) {
  if (outcome.result == 0) {
    // Text still queued on this thread comes first, then the outcome's own.
    CWString errors = GetCryptoErrorText();
    errors += outcome.errors;
    Log(1, L"RSA SHA256 verification failed on %s - %s\n", EscapeControls(path), errors);
  }
  return outcome.result == 1;
}

bool VerifyFileSignature(const std::wstring& path, const std::wstring& signature) {
  const PkeyPtr key = LoadManifestPublicKey();
  FileHasher hasher;
  return ReportFileSignature(path,
                             VerifyDigestSignature(key.get(), signature, FileSha256(hasher, path)));
}

bool VerifyTextSignature(const std::wstring& text, const std::wstring& signature) {
  return VerifyDigestWithManifestKey(Sha256OfText(text), signature);
}

bool VerifyBytesSignature(std::string_view bytes, const std::wstring& signature) {
  return VerifyDigestWithManifestKey(Sha256OfBytes(bytes), signature);
}

Sha256Digest Sha256OfText(const std::wstring& text) { return Sha256OfBytes(WideToUtf8(text)); }
