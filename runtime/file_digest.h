// Message digests of whole files, streamed through one reusable 64 KiB buffer; MD5 and SHA-256
// of one file can come from a single read of it.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/openssl_handles.h"

using Md5Digest = std::array<unsigned char, 16>;
using Sha256Digest = std::array<unsigned char, 32>;

// Which digests a FileHasher takes.
enum DigestKinds : unsigned { kDigestMd5 = 1, kDigestSha256 = 2 };

struct FileDigests {
  Md5Digest md5{};
  Sha256Digest sha256{};
};

// One thread's hashing state: a read buffer and one digest context per algorithm, reused from
// file to file. Not shared between threads.
class FileHasher {
 public:
  FileHasher();
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;

  // Streams the file at `path` once into each digest named in `kinds`: false (the digests then
  // unspecified) when it cannot be opened or read, or a digest fails.
  bool Hash(const std::wstring& path, unsigned kinds, FileDigests& out);

  // How many files every FileHasher of the process has opened for hashing.
  static std::uint64_t FilesHashed();

  // Starts, feeds and finishes the digests named in `kinds` with bytes given by the caller, for
  // bytes that pass through the program anyway (a download): false when a digest call fails.
  bool Start(unsigned kinds);
  bool Update(const void* bytes, std::size_t size);
  bool Finish(FileDigests& out);

 private:
  std::unique_ptr<std::byte[]> buffer_;
  MdCtxPtr md5_;
  MdCtxPtr sha256_;
  unsigned kinds_ = 0;
};
