// File digests through platform::InputFile and the EVP digest calls.
#include "runtime/file_digest.h"

#include <atomic>
#include <cstring>

#include "platform/input_file.h"

namespace {

// Large enough that system calls do not dominate, small enough for any file size.
constexpr std::size_t kReadSize = 64 * 1024;

// Fetched once: an implicit fetch at every digest start takes a lock in the provider store,
// which threads hashing side by side would queue on.
const EVP_MD* Md5() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md != nullptr ? md : EVP_md5();
}

const EVP_MD* Sha256() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md != nullptr ? md : EVP_sha256();
}

std::atomic<std::uint64_t> filesHashed{0};

template <std::size_t N>
bool FinishInto(EVP_MD_CTX* context, std::array<unsigned char, N>& out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1 || length != N) return false;
  std::memcpy(out.data(), digest, N);
  return true;
}

}  // namespace

FileHasher::FileHasher()
    : buffer_(std::make_unique<std::byte[]>(kReadSize)),
      md5_(EVP_MD_CTX_new()),
      sha256_(EVP_MD_CTX_new()) {}

bool FileHasher::Start(unsigned kinds) {
  kinds_ = kinds;
  if ((kinds & kDigestMd5) != 0 && (!md5_ || EVP_DigestInit_ex(md5_.get(), Md5(), nullptr) != 1)) {
    return false;
  }
  return (kinds & kDigestSha256) == 0 ||
         (sha256_ && EVP_DigestInit_ex(sha256_.get(), Sha256(), nullptr) == 1);
}

bool FileHasher::Update(const void* bytes, std::size_t size) {
  if ((kinds_ & kDigestMd5) != 0 && EVP_DigestUpdate(md5_.get(), bytes, size) != 1) return false;
  return (kinds_ & kDigestSha256) == 0 || EVP_DigestUpdate(sha256_.get(), bytes, size) == 1;
}

bool FileHasher::Finish(FileDigests& out) {
  if ((kinds_ & kDigestMd5) != 0 && !FinishInto(md5_.get(), out.md5)) return false;
  return (kinds_ & kDigestSha256) == 0 || FinishInto(sha256_.get(), out.sha256);
}

std::uint64_t FileHasher::FilesHashed() { return filesHashed.load(); }

bool FileHasher::Hash(const std::wstring& path, unsigned kinds, FileDigests& out) {
  platform::InputFile file;
  if (file.Open(path) != 0 || !Start(kinds)) return false;
  filesHashed.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    std::size_t got = 0;
    if (file.Read({buffer_.get(), kReadSize}, got) != 0) return false;
    if (got == 0) break;
    if (!Update(buffer_.get(), got)) return false;
  }
  return Finish(out);
}
