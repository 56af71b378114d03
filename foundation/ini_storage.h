// The INI store: a BaseStorage over an INI file held in memory line by line, so that comments,
// blank lines and other free text survive a rewrite in the encoding the file was read in.
#pragma once

#include <vector>

#include "foundation/base_storage.h"
#include "foundation/ini_lines.h"
#include "foundation/text_file.h"

class IniStorage : public BaseStorage {
 public:
  IniStorage() = default;
  // Saves without force: a store with changes writes its file as it goes.
  ~IniStorage() override;

  // Drops the lines and stores the path; 0.
  int Open(CWString newPath) override;
  // Save without force.
  bool Flush() override;
  // Writes every line when forced or when something changed; then drops the lines so the next
  // read loads the file again. False, the lines kept, when the file could not be created,
  // written or swapped in; the old file is then left as it was.
  bool Save(bool force) override;
  // Drops the lines, then Load's result.
  bool Reload() override;
  // Removes the section's header through its last key line (plain lines after it stay), then
  // SaveIfAutoSave; 0.
  int DeleteSection(CWString name) override;
  // Copies every value of `from` into `to` (nothing when the names differ only in case); true.
  bool CopySection(CWString from, CWString to) override;

  bool GetExactCompare() const { return exactCompare; }
  void SetExactCompare(bool exact) { exactCompare = exact; }
  TextEncoding GetEncoding() const { return encoding; }

  // Reads the file unless lines are loaded and auto-save is off; false, the lines kept, when it
  // cannot be opened.
  bool Load();
  // Appends the record of one line to `lines`; a header makes its name `parseSection`. True.
  bool ParseLine(IniLines& lines, const CWString& text, CWString& parseSection) const;

  // The value as a decimal (ReadInt) or hexadecimal (ReadHex, "0x" allowed) number clamped to
  // int: `defaultValue` when missing, 0 when empty or not a number.
  int ReadInt(CWString name, CWString section, int defaultValue);
  int ReadHex(CWString name, CWString section, int defaultValue);
  // The value, in double quotes when it was quoted, else `defaultValue`; the result's length.
  int ReadString(CWString& out, CWString defaultValue, CWString name, CWString section);
  // Sets the value of a key, adding the key (after the section's last key) or the section (at the
  // end, after an empty line) when missing; then SaveIfAutoSave. 0.
  int WriteInt(int value, CWString name, CWString section);
  int WriteString(CWString value, CWString name, CWString section);

  // The section's key names; their count.
  int EnumValueNames(std::vector<CWString>& names, CWString section);
  // The names of all headers in file order, duplicates too; their count.
  int EnumSections(std::vector<CWString>& names);
  // Look only at the lines already loaded; the current names stay.
  bool ValueExists(CWString name, CWString section) const;
  bool SectionExists(CWString section) const;

  // Stores the flag; a flag not 0 flushes now and after every change.
  void SetAutoSave(int flag);
  bool SaveIfAutoSave();
  // Stores the path, then saves with force.
  bool SaveAs(CWString newPath);
  // Copies the values of section `from` of `other` into section `to` of this store.
  void CopyValues(CWString from, CWString to, IniStorage* other);

  // The first key line of `section` named `key` among the loaded lines, or their end.
  IniLines::const_iterator FindKeyLine(const CWString& section, const CWString& key,
                                       bool exact) const;
  // The first structured line of `section`: its header, or for "" the first key before any.
  IniLines::const_iterator FindSectionLine(const CWString& section, bool exact) const;

 private:
  // An argument that is not empty becomes the current section or value name.
  void TakeNames(const CWString& name, const CWString& newSection);
  // The value as ReadString returns it, from a key line or nothing.
  static CWString ValueOf(const IniLines& lines, IniLines::const_iterator line);
  void DropLines();

  IniLines lines;
  // Kept with the lines: built at each load, added to or rebuilt at each change.
  IniLineIndex index;
  bool loaded = false;
  // Set when DeleteSection removed lines: a save without force must then write.
  bool linesRemoved = false;
  int autoSave = 0;
  bool exactCompare = false;
  TextEncoding encoding = TEXT_ENCODING_NARROW;
};
