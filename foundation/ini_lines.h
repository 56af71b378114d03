// The lines of an INI file as the INI store holds them, and an index of where each section and
// key first stands among them, so that a lookup costs no scan of the file.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "foundation/wide_string.h"

enum IniLineFlags {
  INI_LINE_STRUCTURED = 0x01,  // section header or key line
  INI_LINE_QUOTED = 0x02,      // the value was enclosed in quotes
  INI_LINE_SECTION = 0x08,     // section header
  INI_LINE_MODIFIED = 0x10,    // added or changed since the file was read
  INI_LINE_EMPTY = 0x20,       // the line is empty
};

struct IniLine {
  CWString text;  // the line as read; written back for plain lines only
  int flags = 0;
  CWString section;  // a header's name, or the section a key line stands in
  CWString key;
  CWString value;  // without the quotes that enclosed it
};

using IniLines = std::vector<IniLine>;

// Names compare exactly or case-insensitively by the classic locale, whole strings either way.
bool SameIniName(const CWString& a, const CWString& b, bool exact);

// The first structured line of each section name and of each section and key name pair, for
// exact and for case-insensitive names. It holds positions: after lines are inserted or removed
// it is rebuilt; lines appended are added.
class IniLineIndex {
 public:
  void Clear();
  // Indexes `lines` from position `from` on; the lines before it are indexed already.
  void Add(const IniLines& lines, std::size_t from);
  void Rebuild(const IniLines& lines) {
    Clear();
    Add(lines, 0);
  }

  // The position of the first structured line of `section` whose key is `key` (a header's key
  // is empty), or lines.size().
  std::size_t FindKey(const IniLines& lines, const CWString& section, const CWString& key,
                      bool exact) const;
  // The position of the first structured line of `section`: its header, or for "" the first key
  // before any; lines.size() when there is none.
  std::size_t FindSection(const IniLines& lines, const CWString& section, bool exact) const;

 private:
  // A hash of the names to the positions of the first lines so named; names that hash alike are
  // told apart by comparing them.
  using Firsts = std::unordered_multimap<std::size_t, std::size_t>;

  Firsts sections_[2];  // by [exact]
  Firsts keys_[2];
};
