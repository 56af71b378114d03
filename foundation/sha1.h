// SHA-1 whose input bytes are the low bytes of UTF-16 code units, as the server's token and
// events expect.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/wide_string.h"

class Sha1 {
 public:
  using Block = std::array<std::uint32_t, 16>;

  Sha1() { Restart(); }

  // Hashes every complete block of 64 units and keeps the rest for later.
  void Update(std::u16string_view units);
  // Pads, hashes the length and returns 40 lower-case hex digits; the object starts afresh.
  CWString Final();
  // The SHA-1 compression of one block into the running state.
  void Transform(const Block& block);
  // 16 big-endian words from 64 units, each word made of the low bytes of four units.
  static Block BufferToBlock(std::u16string_view units);

 private:
  void Restart();

  std::array<std::uint32_t, 5> digest_{};
  std::u16string buffer_;  // fewer than 64 units not yet hashed
  std::uint64_t transforms_ = 0;
};

// 40 lower-case hex digits of the SHA-1 of `text`'s UTF-16 units, each giving its low byte
// (a character above U+FFFF gives its two surrogate halves).
CWString Sha1HexOfText(std::wstring_view text);
