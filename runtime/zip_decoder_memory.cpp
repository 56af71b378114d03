// Reading the dictionary size from the head of LZMA and XZ entry data.
#include "runtime/zip_decoder_memory.h"

#include <cstring>

#include "runtime/zip_fields.h"

namespace {

// An XZ variable-length integer at `at` in `bytes`, moving `at` past it.
std::optional<std::uint64_t> Vli(std::span<const unsigned char> bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (unsigned shift = 0; shift < 63 && at < bytes.size(); shift += 7) {
    const unsigned char byte = bytes[at++];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// The LZMA2 dictionary of the XZ stream's first block: its header follows the 12-byte stream
// header and lists the block's filters with their properties.
std::optional<std::uint64_t> XzDictionary(std::span<const unsigned char> head) {
  static constexpr unsigned char kMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0};
  if (head.size() < 13 || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) return {};
  // A size byte of 0 begins the index: a stream without blocks.
  if (head[12] == 0) return {};
  const std::size_t headerSize = (static_cast<std::size_t>(head[12]) + 1) * 4;
  if (head.size() < 12 + headerSize) return {};
  const std::span<const unsigned char> block = head.subspan(12, headerSize);
  const unsigned flags = block[1];
  std::size_t at = 2;
  if ((flags & 0x40) != 0 && !Vli(block, at)) return {};  // compressed size
  if ((flags & 0x80) != 0 && !Vli(block, at)) return {};  // uncompressed size
  for (unsigned filter = 0; filter <= (flags & 3); ++filter) {
    const std::optional<std::uint64_t> id = Vli(block, at);
    const std::optional<std::uint64_t> length = Vli(block, at);
    if (!id || !length || *length > block.size() - at) return {};
    if (*id == 0x21 && *length == 1) {
      const unsigned bits = block[at] & 0x3F;
      if (bits > 40) return {};
      if (bits == 40) return 0xFFFFFFFFu;
      return static_cast<std::uint64_t>(2 | (bits & 1)) << (bits / 2 + 11);
    }
    at += static_cast<std::size_t>(*length);
  }
  return {};
}

}  // namespace

std::optional<std::uint64_t> DecoderDictionary(std::uint16_t method,
                                               std::span<const unsigned char> head) {
  if (method == kMethodLzma) {
    // Two bytes of version, two of the properties' size (5), then lc/lp/pb and the dictionary.
    if (head.size() < 9 || head[2] != 5 || head[3] != 0) return {};
    return ZipLe32(head.data() + 5);
  }
  if (method == kMethodXz) return XzDictionary(head);
  return {};
}
