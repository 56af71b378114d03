// Message digests of whole files, streamed through a 64 KiB buffer.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <vector>

// The digest with `md` of every byte of the file at `path`; false (and `digest` empty) when the
// file cannot be opened or read or the digest fails.
bool DigestFile(const std::wstring& path, const EVP_MD* md, std::vector<unsigned char>& digest);
