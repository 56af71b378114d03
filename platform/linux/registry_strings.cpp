// String and number values as the registry holds them: UTF-16LE text with an ending NUL unit,
// little-endian numbers.
#include "platform/registry.h"

namespace platform::registry {
namespace {

// Each unit is written low byte first, so 0x20AC becomes the bytes AC 20. Only the low 16 bits are
// kept, so callers pass values of at most 0xFFFF.
void PushUnit(std::vector<std::uint8_t>& out, char32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

}  // namespace

// Each wchar_t becomes one or two UTF-16LE units, and anything above U+10FFFF becomes U+FFFD. For
// example, U+1F600 minus 0x10000 is 0xF600, giving 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
std::vector<std::uint8_t> ToRegString(std::wstring_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2 + 2);
  for (wchar_t c : text) {
    auto value = static_cast<char32_t>(c);
    if (value > 0x10FFFF) value = 0xFFFD;
    if (value >= 0x10000) {
      value -= 0x10000;
      PushUnit(out, 0xD800 + (value >> 10));
      PushUnit(out, 0xDC00 + (value & 0x3FF));
    } else {
      PushUnit(out, value);
    }
  }
  // The ending NUL unit is always added, so an empty text gives two zero bytes.
  PushUnit(out, 0);
  return out;
}

// Reads whole units and ignores an odd last byte. It stops at the first NUL unit and joins a high
// surrogate with a following low one. Any surrogate left unpaired becomes U+FFFD.
std::wstring FromRegString(std::span<const std::uint8_t> bytes) {
  std::wstring out;
  const size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t i) -> char32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  for (size_t i = 0; i < units; ++i) {
    const char32_t unit = unitAt(i);
    if (unit == 0) break;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(unit));
  }
  return out;
}

// Only types dword (4 bytes) and qword (8 bytes) qualify, and the size must match exactly. The
// bytes are read little-endian, so 78 56 34 12 gives 0x12345678.
bool NumberOf(std::uint32_t type, std::span<const std::uint8_t> bytes, std::uint64_t& out) {
  const size_t width = type == kTypeDword ? 4 : type == kTypeQword ? 8 : 0;
  if (width == 0 || bytes.size() != width) return false;
  out = 0;
  for (size_t i = 0; i < width; ++i) out |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return true;
}

}  // namespace platform::registry
