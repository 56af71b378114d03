// The MD5 and RSA-SHA256 checks that tell whether a manifest, a zip or a file is the publisher's.
#pragma once

#include <array>
#include <string>

#include "foundation/wide_string.h"

// True when the MD5 of the file equals the `expected` hex digits, ignoring case. A file that
// cannot be read has the empty digest; an empty `expected` logs its "<BLANK>" line and fails.
bool CheckFileMd5(const std::wstring& path, const std::wstring& expected);

// True when the Base64 `signature` (CR and LF ignored) is the built-in key's RSA-SHA256
// signature of the file's bytes; a file that cannot be read fails. A mismatch is logged.
bool VerifyFileSignature(const std::wstring& path, const std::wstring& signature);

// As VerifyFileSignature, over the UTF-8 form of `text`.
bool VerifyTextSignature(const std::wstring& text, const std::wstring& signature);

// SHA-256 of the UTF-8 form of `text` up to its first NUL.
std::array<unsigned char, 32> Sha256OfText(const std::wstring& text);
