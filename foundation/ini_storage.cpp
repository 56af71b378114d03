// The INI store: parsing lines into records, lookups by section and key, and rebuilding headers
// and key lines from their parts when the file is written back.
#include "foundation/ini_storage.h"

#include <algorithm>
#include <string>

#include "foundation/decimal_int.h"
#include "foundation/integer_text.h"

namespace {

CWString Trimmed(CWString text) {
  text.TrimLeft();
  text.TrimRight();
  return text;
}

// A value in single quotes (looked for first) or in double quotes loses them; one quote
// character alone counts as both ends.
bool Unquote(CWString& value) {
  // Single quotes are tried before double ones. "'x'" gives x; a value that is one quote character
  // becomes empty and still counts as quoted.
  for (wchar_t quote : {L'\'', L'"'}) {
    if (!value.empty() && value.front() == quote && value.back() == quote) {
      value = value.size() >= 2 ? CWString(value.substr(1, value.size() - 2)) : CWString();
      return true;
    }
  }
  return false;
}

// Skipped ill-formed bytes can leave U+FEFF first in an unmarked file's text, and a first key
// line is written back from its first character that is not a space: U+FEFF there would read
// back as the UTF-8 mark. Such characters among the leading spaces are dropped.
void DropLeadingMarks(CWString& text) {
  // A leading character is U+FEFF or anything TrimLeft would remove.
  const auto isLead = [](wchar_t c) { return c == L'\uFEFF' || CWString(1, c).TrimLeft().empty(); };
  const auto end = std::find_if_not(text.begin(), text.end(), isLead);
  // Only the U+FEFF characters in the leading run go: space, U+FEFF, space, "a=1" becomes two
  // spaces then "a=1".
  text.erase(std::remove(text.begin(), end, L'\uFEFF'), end);
}

// The line as the store writes it: headers and key lines from their parts.
CWString WrittenText(const IniLine& line) {
  // Headers and key lines are rebuilt from their parts, so spacing and anything after ']' are
  // lost. A value read in single quotes is written back in double quotes.
  if (line.flags & INI_LINE_SECTION) return L"[" + line.section + L"]";
  if (line.flags & INI_LINE_STRUCTURED) {
    return (line.flags & INI_LINE_QUOTED) ? line.key + L"=\"" + line.value + L"\""
                                          : line.key + L"=" + line.value;
  }
  // Lines that were empty stay empty; other plain lines are written as they were read.
  return (line.flags & INI_LINE_EMPTY) ? CWString() : line.text;
}

IniLine KeyLine(const CWString& section, const CWString& key, const CWString& value) {
  IniLine line;
  line.text = key + L"=" + value;
  // Marked modified so that Save writes the file.
  line.flags = INI_LINE_STRUCTURED | INI_LINE_MODIFIED;
  line.section = section;
  line.key = key;
  line.value = value;
  return line;
}

}  // namespace

// Pending changes are saved on destruction; the result is ignored.
IniStorage::~IniStorage() { Save(false); }

// Only sets the path and drops the lines; the file is read by the next call that loads.
int IniStorage::Open(CWString newPath) {
  DropLines();
  linesRemoved = false;
  path = std::move(newPath);
  return 0;
}

bool IniStorage::Flush() { return Save(false); }

bool IniStorage::Save(bool force) {
  // Erased lines leave no modified flag behind, so removal is tracked on its own; with neither,
  // nothing is written and the result is true.
  if (!force && !linesRemoved) {
    bool modified = false;
    for (const IniLine& line : lines) modified = modified || (line.flags & INI_LINE_MODIFIED);
    if (!modified) return true;
  }
  // Written in the encoding of the last load.
  CTextFileWrite writer(path, encoding);
  if (!writer.IsOpen()) return false;
  for (const IniLine& line : lines) {
    writer.Write(std::wstring_view(WrittenText(line)));
    writer.WriteEndl();
  }
  if (!writer.Close()) return false;
  // After a successful write the lines are dropped, so the next call reads the file again.
  DropLines();
  linesRemoved = false;
  return true;
}

bool IniStorage::Reload() {
  DropLines();
  linesRemoved = false;
  return Load();
}

bool IniStorage::Load() {
  // With auto-save off, loaded lines are kept, unsaved changes included; otherwise the file is
  // read again.
  if (autoSave == 0 && loaded) return true;
  CTextFileRead reader(path);
  // A file that cannot be opened gives false and leaves the lines as they were.
  if (!reader.IsOpen()) return false;
  DropLines();
  CWString parseSection;
  const bool narrow = reader.GetEncoding() == TEXT_ENCODING_NARROW;
  std::string bytes;
  CWString text;
  while (narrow ? reader.ReadLine(bytes) : reader.ReadLine(text)) {
    if (narrow) {
      text = CTextFileBase::CharToWide(bytes);
      // Only the first line can carry stray marks; see DropLeadingMarks.
      if (lines.empty()) DropLeadingMarks(text);
    }
    ParseLine(lines, text, parseSection);
  }
  // The index is built once, after every line is read.
  index.Rebuild(lines);
  encoding = reader.GetEncoding();
  loaded = true;
  return true;
}

bool IniStorage::ParseLine(IniLines& into, const CWString& text, CWString& parseSection) const {
  IniLine line;
  line.text = text;
  // Only a zero-length line is flagged empty; a line of spaces is not.
  if (text.empty()) line.flags |= INI_LINE_EMPTY;
  const CWString trimmed = Trimmed(text);
  // The last ']' closes the header, so "[a]b]" names section "a]b". Headers are checked first, so
  // "[a=b]" is a header.
  const size_t close = trimmed.rfind(L']');
  const size_t equals = trimmed.find(L'=');
  if (trimmed.starts_with(L'[') && close != std::wstring::npos) {
    line.section = trimmed.substr(1, close - 1);
    line.flags |= INI_LINE_STRUCTURED | INI_LINE_SECTION;
    parseSection = line.section;
  } else if (equals != std::wstring::npos) {
    // A key line belongs to the last header seen, or to "" before any.
    line.section = parseSection;
    line.key = Trimmed(trimmed.substr(0, equals));
    line.value = Trimmed(trimmed.substr(equals + 1));
    line.flags |= INI_LINE_STRUCTURED;
    if (Unquote(line.value)) line.flags |= INI_LINE_QUOTED;
  }
  into.push_back(std::move(line));
  return true;
}

IniLines::const_iterator IniStorage::FindKeyLine(const CWString& sectionName, const CWString& key,
                                                 bool exact) const {
  // A position of lines.size() from the index becomes end().
  return lines.begin() + static_cast<std::ptrdiff_t>(index.FindKey(lines, sectionName, key, exact));
}

IniLines::const_iterator IniStorage::FindSectionLine(const CWString& sectionName,
                                                     bool exact) const {
  return lines.begin() + static_cast<std::ptrdiff_t>(index.FindSection(lines, sectionName, exact));
}

void IniStorage::TakeNames(const CWString& name, const CWString& newSection) {
  // An empty argument keeps the name from the previous call, so names persist from call to call.
  if (!name.empty()) valueName = name;
  if (!newSection.empty()) section = newSection;
}

CWString IniStorage::ValueOf(const IniLines& lines, IniLines::const_iterator line) {
  if (line == lines.end()) return CWString();
  // A quoted value comes back with double quotes, so WriteString of it writes the same line text.
  if (line->flags & INI_LINE_QUOTED) return L"\"" + line->value + L"\"";
  return line->value;
}

void IniStorage::DropLines() {
  lines.clear();
  index.Clear();
  loaded = false;
}

int IniStorage::ReadInt(CWString name, CWString sectionName, int defaultValue) {
  TakeNames(name, sectionName);
  Load();
  const auto line = FindKeyLine(section, valueName, exactCompare);
  if (line == lines.end()) return defaultValue;
  // A missing key gives the default, but a present empty value gives 0.
  return line->value.empty() ? 0 : ReadDecimalInt(line->value);
}

int IniStorage::ReadHex(CWString name, CWString sectionName, int defaultValue) {
  TakeNames(name, sectionName);
  Load();
  const auto line = FindKeyLine(section, valueName, exactCompare);
  if (line == lines.end()) return defaultValue;
  // Read as base 16, clamped by ReadClampedInt.
  return line->value.empty() ? 0 : ReadClampedInt(line->value, 16);
}

int IniStorage::ReadString(CWString& out, CWString defaultValue, CWString name,
                           CWString sectionName) {
  TakeNames(name, sectionName);
  Load();
  const auto line = FindKeyLine(section, valueName, exactCompare);
  out = line == lines.end() ? std::move(defaultValue) : ValueOf(lines, line);
  return out.GetLength();
}

int IniStorage::WriteInt(int value, CWString name, CWString sectionName) {
  TakeNames(name, sectionName);
  // Names are taken here, so the empty ones passed on keep them.
  return WriteString(CWString(std::to_wstring(value)), CWString(), CWString());
}

int IniStorage::WriteString(CWString value, CWString name, CWString sectionName) {
  TakeNames(name, sectionName);
  Load();
  const auto found = FindSectionLine(section, exactCompare);
  if (found == lines.end()) {
    IniLine blank;
    blank.flags = INI_LINE_EMPTY | INI_LINE_MODIFIED;
    IniLine header;
    header.text = L"[" + section + L"]";
    header.flags = INI_LINE_STRUCTURED | INI_LINE_SECTION | INI_LINE_MODIFIED;
    header.section = section;
    // A new section is appended as a blank line, a header and the key line. Appending moves no
    // positions, so adding these lines to the index is enough.
    const size_t added = lines.size();
    lines.push_back(std::move(blank));
    lines.push_back(std::move(header));
    lines.push_back(KeyLine(section, valueName, value));
    index.Add(lines, added);
  } else {
    const size_t start = static_cast<size_t>(found - lines.begin());
    size_t lastStructured = start;
    bool matched = false;
    // A section without a header begins at its first key line, which may be the one wanted.
    for (size_t i = (found->flags & INI_LINE_SECTION) ? start + 1 : start; i < lines.size(); ++i) {
      IniLine& line = lines[i];
      if (line.flags & INI_LINE_SECTION) break;
      if (!(line.flags & INI_LINE_STRUCTURED)) continue;
      // A new key goes right after the section's last structured line, ahead of any blank lines
      // after it.
      lastStructured = i;
      if (SameIniName(line.key, valueName, exactCompare)) {
        line.value = value;
        line.flags |= INI_LINE_MODIFIED;
        matched = true;
        break;
      }
    }
    if (!matched) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastStructured) + 1,
                   KeyLine(section, valueName, value));
      // Inserting shifts every later position, so the index is rebuilt whole.
      index.Rebuild(lines);
    }
  }
  SaveIfAutoSave();
  return 0;
}

int IniStorage::EnumValueNames(std::vector<CWString>& names, CWString sectionName) {
  TakeNames(CWString(), sectionName);
  Load();
  names.clear();
  const auto found = FindSectionLine(section, exactCompare);
  if (found == lines.end()) return 0;
  for (auto line = (found->flags & INI_LINE_SECTION) ? found + 1 : found; line != lines.end();
       ++line) {
    if (line->flags & INI_LINE_SECTION) {
      // Headers with exactly the same name are passed over, so their keys are listed too; any
      // other header ends the list.
      if (line->section != found->section) break;
      continue;
    }
    if ((line->flags & INI_LINE_STRUCTURED) && !(line->flags & INI_LINE_EMPTY) &&
        !line->key.empty()) {
      names.push_back(line->key);
    }
  }
  return static_cast<int>(names.size());
}

int IniStorage::EnumSections(std::vector<CWString>& names) {
  names.clear();
  Load();
  for (const IniLine& line : lines) {
    if (line.flags & INI_LINE_SECTION) names.push_back(line.section);
  }
  return static_cast<int>(names.size());
}

bool IniStorage::ValueExists(CWString name, CWString sectionName) const {
  // Looks only at lines in memory, with no load. Empty arguments fall back to the last names
  // without replacing them.
  return FindKeyLine(sectionName.empty() ? section : sectionName, name.empty() ? valueName : name,
                     exactCompare) != lines.end();
}

bool IniStorage::SectionExists(CWString sectionName) const {
  return FindSectionLine(sectionName.empty() ? section : sectionName, exactCompare) != lines.end();
}

int IniStorage::DeleteSection(CWString name) {
  Load();
  const auto found = FindSectionLine(name.empty() ? section : name, exactCompare);
  if (found == lines.end()) return 0;
  auto last = found;
  // Erases from the first line of the section through its last structured line; blank and plain
  // lines after it stay.
  for (auto line = found + 1; line != lines.end() && !(line->flags & INI_LINE_SECTION); ++line) {
    if (line->flags & INI_LINE_STRUCTURED) last = line;
  }
  lines.erase(found, last + 1);
  index.Rebuild(lines);
  // Marks the removal so that Save writes even with no line modified.
  linesRemoved = true;
  SaveIfAutoSave();
  return 0;
}

bool IniStorage::CopySection(CWString from, CWString to) {
  // Names that are the same ignoring case are refused with false.
  if (SameIniName(from, to, false)) return false;
  std::vector<CWString> names;
  EnumValueNames(names, from);
  // EnumValueNames left the source name in `section`; it is kept before WriteString replaces it
  // with `to`.
  const CWString source = section;
  for (const CWString& name : names) {
    // Loaded again each time, since an auto-saving WriteString drops the lines.
    Load();
    const CWString value = ValueOf(lines, FindKeyLine(source, name, exactCompare));
    WriteString(value, name, to);
  }
  return true;
}

void IniStorage::CopyValues(CWString from, CWString to, IniStorage* other) {
  if (other == nullptr) return;
  std::vector<CWString> names;
  other->EnumValueNames(names, from);
  const CWString source = other->section;
  for (const CWString& name : names) {
    other->Load();
    // The other store's lines are searched with this store's case rule.
    const CWString value = ValueOf(other->lines, other->FindKeyLine(source, name, exactCompare));
    WriteString(value, name, to);
  }
}

void IniStorage::SetAutoSave(int flag) {
  autoSave = flag;
  // Turning auto-save on writes pending changes at once.
  if (flag != 0) Flush();
}

bool IniStorage::SaveIfAutoSave() { return autoSave == 0 || Flush(); }

bool IniStorage::SaveAs(CWString newPath) {
  path = std::move(newPath);
  // Forced, so the file is written to the new path even without changes.
  return Save(true);
}
