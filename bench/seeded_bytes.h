// Benchmark helper: seeded file contents, compressible text or random bytes, so that every run
// measures the same packages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>

namespace qorbench {

// `size` bytes drawn from `random`: `words` in random order when `text`, else random bytes.
inline std::string SeededBytes(std::mt19937_64& random, std::uint64_t size, bool text,
                               std::span<const char* const> words) {
  std::string bytes(size, '\0');
  if (text) {
    for (std::uint64_t i = 0; i < size;) {
      const char* word = words[random() % words.size()];
      for (const char* c = word; *c != '\0' && i < size; ++c) bytes[i++] = *c;
    }
  } else {
    for (std::uint64_t i = 0; i < size; i += 8) {
      const std::uint64_t value = random();
      std::memcpy(bytes.data() + i, &value, std::min<std::uint64_t>(8, size - i));
    }
  }
  return bytes;
}

}  // namespace qorbench
