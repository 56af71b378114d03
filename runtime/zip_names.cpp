// The rules on zip entry names: decoding, containment below the destination, the system's
// limits, and the local header's name against the directory's.
#include "runtime/zip_names.h"

#include <algorithm>
#include <array>

#include "platform/folder_tree.h"
#include "platform/text.h"

namespace {

// Code page 437 from 0x80 on; below it is ASCII.
constexpr std::array<wchar_t, 128> kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Expects "\" already turned into "/": a letter, a colon, then the end or "/", so "c:" and "Z:/a"
// match while "C:x" and "1:/" do not.
bool IsDriveRoot(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
         (name.size() == 2 || name[2] == '/');
}

}  // namespace

// Bytes 1 to 0x7E other than "\" come back unchanged; NUL, DEL, "\" and any byte from 0x80 take
// the slower path, whether `char` is signed or not.
std::string DecodeZipName(std::string_view raw, bool utf8) {
  // Most names are plain ASCII: every reading gives them as they are.
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return c > 0 && c < 0x7F && c != '\\'; })) {
    return std::string(raw);
  }
  std::wstring wide = platform::DecodeUtf8(raw);
  // An unflagged name counts as UTF-8 only when decoding and encoding again give back its very
  // bytes; anything else is read byte by byte as code page 437.
  const bool asUtf8 = utf8 || platform::EncodeUtf8(wide) == raw;
  if (!asUtf8) {
    wide.clear();
    for (const char c : raw) {
      const auto byte = static_cast<unsigned char>(c);
      // A byte from 0x80 indexes the table at byte minus 0x80: 0x80 becomes U+00C7 and 0x81
      // becomes U+00FC.
      wide += byte < 0x80 ? static_cast<wchar_t>(byte) : kCodePage437[byte - 0x80];
    }
  }
  // This runs after decoding, so a "\" in either reading becomes "/" before the name is encoded
  // again.
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  return platform::EncodeUtf8(wide);
}

bool WellFormedUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // Lead bytes 0xC0 and 0xC1 fall to the final else, as do 0xF5 and above and stray continuation
    // bytes 0x80 to 0xBF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the bytes is ill-formed.
    if (bytes.size() - at < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    // These are the least values per length, rejecting overlong forms: E0 80 80 gives 0, below
    // 0x800. ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000; both are
    // refused.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    at += length;
  }
  return true;
}

// `name` is a copy, so the caller's name keeps its "\". Looping while `begin` is at most the size
// reads the segment after the last "/" too. "a//./b/" gives "a/b", "" gives an empty path and
// true, and ".." anywhere fails, even in "a/../a".
bool ContainedZipPath(std::string name, std::string& relative) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.starts_with('/') || IsDriveRoot(name)) return false;
  relative.clear();
  size_t begin = 0;
  while (begin <= name.size()) {
    size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string segment = name.substr(begin, end - begin);
    if (segment == "..") return false;
    if (!segment.empty() && segment != ".") {
      if (!relative.empty()) relative += '/';
      relative += segment;
    }
    begin = end + 1;
  }
  return true;
}

std::string ZipPathFault(const std::string& destination, const std::string& relative) {
  if (relative.find('\0') != std::string::npos) return "its name holds a NUL byte";
  // The added 1 is the "/" joining the destination to the path.
  if (destination.size() + 1 + relative.size() > platform::kPathBytesMost) {
    return "its path would be longer than " + std::to_string(platform::kPathBytesMost) +
           " bytes, the system's limit";
  }
  // Each segment's length in bytes is checked; `relative` from ContainedZipPath holds no empty
  // segment.
  for (size_t begin = 0; begin < relative.size();) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    if (end - begin > platform::kNameBytesMost) {
      return "a name in its path is longer than " + std::to_string(platform::kNameBytesMost) +
             " bytes, the system's limit";
    }
    begin = end + 1;
  }
  return std::string();
}

bool SameZipName(std::string_view local, std::string_view listed) {
  // A listed "d/" matches a local "d", "d/" or "d//". A local "d/" against a listed "d" fails,
  // since the listed entry is no folder.
  if (!listed.ends_with('/') && local.ends_with('/')) return false;
  while (local.ends_with('/')) local.remove_suffix(1);
  while (listed.ends_with('/')) listed.remove_suffix(1);
  return local == listed;
}
