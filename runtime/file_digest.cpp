// File digests through platform::InputFile and the EVP digest calls.
#include "runtime/file_digest.h"

#include <cstddef>
#include <memory>

#include "foundation/openssl_handles.h"
#include "platform/input_file.h"

namespace {

// Large enough that system calls do not dominate, small enough for any file size.
constexpr std::size_t kReadSize = 64 * 1024;

}  // namespace

bool DigestFile(const std::wstring& path, const EVP_MD* md, std::vector<unsigned char>& digest) {
  digest.clear();
  platform::InputFile file;
  if (file.Open(path) != 0) return false;
  MdCtxPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit(context.get(), md) != 1) return false;
  const auto buffer = std::make_unique<std::byte[]>(kReadSize);
  for (;;) {
    std::size_t got = 0;
    if (file.Read({buffer.get(), kReadSize}, got) != 0) return false;
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.get(), got) != 1) return false;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal(context.get(), out, &length) != 1) return false;
  digest.assign(out, out + length);
  return true;
}
