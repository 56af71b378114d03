// The MD5 and RSA-SHA256 checks that tell whether a manifest, a zip or a file is the publisher's.
// Each check is a computation (safe on any thread, given its own FileHasher) and a report (the
// log lines and the verdict, on the thread that owns the log).
#pragma once

#include <openssl/evp.h>

#include <array>
#include <string>
#include <string_view>

#include "foundation/wide_string.h"
#include "runtime/file_digest.h"

// 32 lower-case hex digits and a NUL; empty (a NUL first) when there is no digest.
using Md5Hex = std::array<char, 33>;

// The MD5 of the file as hex; empty when it cannot be read.
Md5Hex FileMd5Hex(FileHasher& hasher, const std::wstring& path);
// True when `actual` is `expected` without regard to case; never for an empty `expected`.
bool Md5Matches(const std::wstring& expected, const Md5Hex& actual);
// Logs the comparison (the "<BLANK>" line at level 1 for an empty `expected`, else the level-10
// line) and returns Md5Matches.
bool ReportMd5Check(const std::wstring& path, const std::wstring& expected, const Md5Hex& actual);

// True when the MD5 of the file equals the `expected` hex digits, ignoring case. A file that
// cannot be read has the empty digest; an empty `expected` logs its "<BLANK>" line and fails.
bool CheckFileMd5(const std::wstring& path, const std::wstring& expected);

// What a signature verification gave: EVP_PKEY_verify's result (1 match, 0 mismatch, negative
// for no key or a failed set-up) and, for a mismatch, the OpenSSL error text it left.
struct SignatureOutcome {
  int result = -1;
  CWString errors;
};

// Verifies the Base64 `signature` (CR and LF ignored) over `digest` with `key` (null: -1). A
// mismatch empties the calling thread's OpenSSL error queue into the outcome.
SignatureOutcome VerifyDigestSignature(EVP_PKEY* key, const std::wstring& signature,
                                       const Sha256Digest& digest);
// The SHA-256 of the file, all zero (which no signature matches) when it cannot be read.
Sha256Digest FileSha256(FileHasher& hasher, const std::wstring& path);
// Logs a file signature mismatch ("RSA SHA256 verification failed on ..."), with any error text
// still queued on this thread before the outcome's own; true for a match.
bool ReportFileSignature(const std::wstring& path, const SignatureOutcome& outcome);

// True when the Base64 `signature` (CR and LF ignored) is the built-in key's RSA-SHA256
// signature of the file's bytes; a file that cannot be read fails. A mismatch is logged.
bool VerifyFileSignature(const std::wstring& path, const std::wstring& signature);

// As VerifyFileSignature, over the UTF-8 form of `text`.
bool VerifyTextSignature(const std::wstring& text, const std::wstring& signature);
// As VerifyFileSignature, over `bytes` as they are.
bool VerifyBytesSignature(std::string_view bytes, const std::wstring& signature);

// SHA-256 of the UTF-8 form of `text` up to its first NUL.
Sha256Digest Sha256OfText(const std::wstring& text);
