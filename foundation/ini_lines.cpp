// Name comparison and the index of first lines: names hashed as they compare (folded to lower
// case unless exact), each hash leading to the first lines so named.
#include "foundation/ini_lines.h"

#include <locale>

namespace {

using Firsts = std::unordered_multimap<std::size_t, std::size_t>;

// ASCII letters directly: names are mostly ASCII, and the locale's call costs more than the rest
// of a lookup.
wchar_t ClassicLower(wchar_t c) {
  if (c < 0x80) return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
  static const auto& facet = std::use_facet<std::ctype<wchar_t>>(std::locale::classic());
  return facet.tolower(c);
}

constexpr std::size_t kHashBasis = 14695981039346656037ull;
constexpr std::size_t kHashPrime = 1099511628211ull;
// No character has this value: it ends a name, so that a section and a key hash as a pair.
constexpr std::size_t kNameEnd = 0x110000;

// FNV-1a over the name's characters as they compare, going on from `hash`.
std::size_t HashName(std::size_t hash, const CWString& name, bool exact) {
  for (const wchar_t c : name) {
    hash = (hash ^ static_cast<std::size_t>(exact ? c : ClassicLower(c))) * kHashPrime;
  }
  return (hash ^ kNameEnd) * kHashPrime;
}

// The first line of `section` stored under its hash, or lines.size().
std::size_t FindSectionIn(const Firsts& firsts, std::size_t sectionHash, const IniLines& lines,
                          const CWString& section, bool exact) {
  const auto [begin, end] = firsts.equal_range(sectionHash);
  for (auto entry = begin; entry != end; ++entry) {
    if (SameIniName(lines[entry->second].section, section, exact)) return entry->second;
  }
  return lines.size();
}

// The first line of `section` and `key` stored under their hash, or lines.size().
std::size_t FindKeyIn(const Firsts& firsts, std::size_t keyHash, const IniLines& lines,
                      const CWString& section, const CWString& key, bool exact) {
  const auto [begin, end] = firsts.equal_range(keyHash);
  for (auto entry = begin; entry != end; ++entry) {
    const IniLine& line = lines[entry->second];
    if (SameIniName(line.key, key, exact) && SameIniName(line.section, section, exact)) {
      return entry->second;
    }
  }
  return lines.size();
}

}  // namespace

bool SameIniName(const CWString& a, const CWString& b, bool exact) {
  if (exact || a.size() != b.size()) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ClassicLower(a[i]) != ClassicLower(b[i])) return false;
  }
  return true;
}

void IniLineIndex::Clear() {
  for (const bool exact : {false, true}) {
    sections_[exact].clear();
    keys_[exact].clear();
  }
}

void IniLineIndex::Add(const IniLines& lines, std::size_t from) {
  // Room for every line at once, rather than rehashing as the file goes on.
  for (const bool exact : {false, true}) {
    keys_[exact].reserve(keys_[exact].size() + lines.size() - from);
  }
  // The key lines after a header name its section again: it is hashed and looked up once.
  const CWString* lastSection = nullptr;
  std::size_t sectionHashes[2] = {};
  for (std::size_t at = from; at < lines.size(); ++at) {
    const IniLine& line = lines[at];
    if (!(line.flags & INI_LINE_STRUCTURED)) continue;
    const bool sectionSeen = lastSection && *lastSection == line.section;
    lastSection = &line.section;
    for (const bool exact : {false, true}) {
      if (!sectionSeen) {
        sectionHashes[exact] = HashName(kHashBasis, line.section, exact);
        if (FindSectionIn(sections_[exact], sectionHashes[exact], lines, line.section, exact) ==
            lines.size()) {
          sections_[exact].emplace(sectionHashes[exact], at);
        }
      }
      const std::size_t keyHash = HashName(sectionHashes[exact], line.key, exact);
      if (FindKeyIn(keys_[exact], keyHash, lines, line.section, line.key, exact) == lines.size()) {
        keys_[exact].emplace(keyHash, at);
      }
    }
  }
}

std::size_t IniLineIndex::FindKey(const IniLines& lines, const CWString& section,
                                  const CWString& key, bool exact) const {
  return FindKeyIn(keys_[exact], HashName(HashName(kHashBasis, section, exact), key, exact), lines,
                   section, key, exact);
}

std::size_t IniLineIndex::FindSection(const IniLines& lines, const CWString& section,
                                      bool exact) const {
  return FindSectionIn(sections_[exact], HashName(kHashBasis, section, exact), lines, section,
                       exact);
}
