// SHA-1 (FIPS 180) over the low bytes of UTF-16 code units.
#include "foundation/sha1.h"

#include <algorithm>
#include <bit>

#include "platform/text.h"

namespace {

// One block is 64 units, each unit adding one byte to the message.
constexpr size_t kBlockUnits = 64;
constexpr size_t kLengthOffset = 56;  // units before the 64-bit length field

}  // namespace

// SHA-1's initial state. Clearing the partial buffer and the block count matters because the
// length field is derived from the two together.
void Sha1::Restart() {
  digest_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  buffer_.clear();
  transforms_ = 0;
}

void Sha1::Update(std::u16string_view units) {
  while (!units.empty()) {
    // Tops the buffer up to 64 units: with 40 buffered and 30 new, 24 are taken, a block is
    // hashed, and the remaining 6 start the next block.
    const size_t take = std::min(kBlockUnits - buffer_.size(), units.size());
    buffer_.append(units.substr(0, take));
    units.remove_prefix(take);
    if (buffer_.size() == kBlockUnits) {
      Transform(BufferToBlock(buffer_));
      ++transforms_;
      buffer_.clear();
    }
  }
}

CWString Sha1::Final() {
  const std::uint64_t buffered = buffer_.size();
  buffer_.push_back(0x80);
  buffer_.resize(kBlockUnits, 0);
  Block block = BufferToBlock(buffer_);
  // The 0x80 marker must sit before the length field. With 55 buffered units it sits at 55 and one
  // block is enough; with 56 or more, this block is hashed and the length goes into an extra
  // zeroed block.
  if (buffered + 1 > kLengthOffset) {
    Transform(block);
    block.fill(0);
  }
  // Each unit counts as one byte: 2 full blocks plus 10 units give (128 + 10) * 8 = 1104 bits.
  const std::uint64_t bits = (transforms_ * kBlockUnits + buffered) * 8;
  block[14] = static_cast<std::uint32_t>(bits >> 32);
  block[15] = static_cast<std::uint32_t>(bits);
  Transform(block);

  CWString hex;
  for (const std::uint32_t word : digest_) hex.AppendFormat(L"%08x", word);
  // Resets the state so the same object can hash a new message.
  Restart();
  return hex;
}

void Sha1::Transform(const Block& block) {
  std::uint32_t w[80];
  std::copy(block.begin(), block.end(), w);
  // Expands the 16 words into the 80-word SHA-1 schedule.
  for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  std::uint32_t a = digest_[0], b = digest_[1], c = digest_[2], d = digest_[3], e = digest_[4];
  for (int t = 0; t < 80; ++t) {
    std::uint32_t f;
    std::uint32_t k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = temp;
  }
  digest_[0] += a;
  digest_[1] += b;
  digest_[2] += c;
  digest_[3] += d;
  digest_[4] += e;
}

Sha1::Block Sha1::BufferToBlock(std::u16string_view units) {
  Block block{};
  for (size_t i = 0; i < block.size(); ++i) {
    std::uint32_t word = 0;
    // The first unit fills the top byte of each word, and the & 0xFF drops each unit's high byte,
    // so characters above U+00FF lose information.
    for (size_t j = 0; j < 4; ++j) word = (word << 8) | (units[4 * i + j] & 0xFFu);
    block[i] = word;
  }
  return block;
}

CWString Sha1HexOfText(std::wstring_view text) {
  Sha1 sha1;
  sha1.Update(platform::EncodeUtf16(text));
  return sha1.Final();
}
