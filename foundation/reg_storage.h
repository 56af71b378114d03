// The registry store: a BaseStorage over one registry key named by a store path (a root code
// "CR", "CU", "LM" or "US" in any case, "\", the subkey path), whose sections are its subkeys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/base_storage.h"
#include "platform/registry.h"

class RegStorage : public BaseStorage {
 public:
  // Opens `path` read-only or read-write in `view` (0, 0x100 64-bit, 0x200 32-bit).
  RegStorage(CWString path, int readOnly, int view);
  // Opens `path` with the read-only flag, view and options of `like`.
  RegStorage(CWString path, const RegStorage& like);
  // Closes the section, then the base key.
  ~RegStorage() override = default;

  // Opens the key the path names; 87 for an unknown root code (path and keys then unchanged),
  // else the registry's code (2 missing).
  int Open(CWString newPath) override;
  // Opens subkey `name` of the base key as the section (0 at once when it is already open);
  // an empty name keeps the section: 0, or 87 when no key is open at all.
  int OpenSection(CWString name) override;
  // True.
  bool Flush() override;

  // The path from its fourth character on: the subkey path after "XX\".
  CWString GetPathWithoutRoot() const;
  // Sets the read-only flag and the view, then Open(path).
  int Open(CWString newPath, int newReadOnly, int newView);
  // Takes the read-only flag, view and options of `other`, then Open(path).
  int OpenLike(CWString newPath, const RegStorage& other);
  // Closes the section key (unless it is the base key) and clears the section name.
  void CloseSection();
  // Makes the base key the section, so that an empty section name reads the key's own values; 0.
  int UseBaseKeyAsSection();

  // ReadDword in radix 16: its number when it gives 0, else `defaultValue`.
  int GetDword(CWString name, CWString section, int defaultValue);
  // A REG_SZ as a number in `radix` (clamped to 32 bits), a REG_DWORD as stored; `out` is left
  // alone for other types. 0; 1627 no section; 13 a DWORD not of 4 bytes; registry codes.
  int ReadDword(CWString name, CWString section, int& out, int radix);
  // As ReadDword with 64 bits: REG_SZ saturating, REG_DWORD zero-extended, REG_QWORD (8 bytes).
  int ReadQword(CWString name, CWString section, std::int64_t& out, int radix);
  // A text, expandable text (unexpanded) or number (unsigned decimal) value, else
  // `defaultValue`, into `out`; the length of `out`.
  int ReadString(CWString& out, CWString defaultValue, CWString name, CWString section);
  // Reads a value: texts and numbers into `text` when given (`size` its UTF-16 bytes with the
  // NUL, 0 when empty); other types into `bytes` when given (`size` their count), else `size` is
  // the count plus one. 0; 3 no section; 13 a number of the wrong size; registry codes.
  int ReadValue(CWString* text, std::vector<std::uint8_t>* bytes, std::uint32_t* size,
                std::uint32_t* type, CWString name, CWString section);
  // ReadValue under its other name.
  int ReadBinary(CWString* text, std::vector<std::uint8_t>* bytes, std::uint32_t* size,
                 std::uint32_t* type, CWString name, CWString section);

  // Opens `name` as the section, creating it (and the base key) when missing; false for an
  // empty name or a failure (a read-only store cannot create).
  bool OpenOrCreateSection(CWString name);
  // Writes a REG_DWORD; true on success.
  bool WriteDword(std::uint32_t value, CWString name, CWString section);
  // Writes a REG_SZ; true on success.
  bool WriteString(CWString text, CWString name, CWString section);
  // Writes a REG_QWORD; true on success.
  bool WriteQword(std::uint64_t value, CWString name, CWString section);
  // WriteRawValue == 0.
  bool WriteValue(std::uint32_t type, std::span<const std::uint8_t> data, CWString name,
                  CWString section);
  // Writes `data` as `type`, creating the base key and section when missing. The unnamed value
  // takes a DWORD or QWORD only with numbersAsText (as signed decimal text), and any other
  // non-text type only without it. 0; 5 read-only; 87 refused; registry codes.
  int WriteRawValue(std::uint32_t type, std::span<const std::uint8_t> data, CWString name,
                    CWString section);
  // Creates (or opens) the base key and, unless `baseOnly`, the section; 0 when both are open,
  // 5 on a read-only store where a key would have to be created, else the registry's code.
  int CreateKeys(bool baseOnly);

  // Lists the section's value names in the registry's order: the unnamed value only with
  // enumDefaultValue (then always, once, last), other types than texts and DWORDs only with
  // enumAllTypes. Empties `out` first; the number of names (0 without a section key).
  int EnumValueNames(std::vector<CWString>& out, CWString section);
  // EnumValueNames as the returned list, its length in `count`.
  std::vector<CWString> EnumValueNamesArray(int& count, CWString section);
  // Lists the base key's subkeys (whatever the section is); their number.
  int EnumSections(std::vector<CWString>& out);
  // EnumSections as the returned list, its length in `count`.
  std::vector<CWString> EnumSectionsArray(int& count);

  // Copies the values (as this store's options list them) of `section` into `destSection` of
  // `dest` ("" the base keys); with recursiveCopy the subkeys at every depth too. The
  // destination section is made to exist. A value that fails sets the last error and the copy
  // goes on; false then. Refused (false, last error 87, nothing written) when the destination
  // is the source key or lies below it.
  bool CopySectionTo(CWString section, RegStorage& dest, CWString destSection);
  // CopySectionTo within this store's key, through a second store on the same path.
  bool CopySection(CWString from, CWString to) override;
  // Copies the store to a fresh store at `newPath` in `newView`: with recursiveCopy the whole
  // tree, else the values of the first-level subkeys. False for an empty path, for this very
  // path (in any case) in this view, or when a copy fails. The section stays as it was.
  bool CopyStorageTo(CWString newPath, int newView);
  bool CopyStorageTo(CWString newPath) { return CopyStorageTo(std::move(newPath), view); }
  // Copies the whole tree with every value (the unnamed one too) to `newPath`, deletes this
  // store's key unless `keepSource`, and opens the copy read-write. False when the copy or the
  // deletion fails (the store still opens the copy after a good copy), and at once for a
  // read-only store that would have to delete.
  bool MoveStorageTo(CWString newPath, int newView, int keepSource);
  bool MoveStorageTo(CWString newPath, int keepSource) {
    return MoveStorageTo(std::move(newPath), 0, keepSource);
  }

  // Deletes a value of the section ("" the unnamed one). 0 also without a section key; 5
  // read-only; the registry's code.
  int DeleteValue(CWString name, CWString section);
  // Deletes subkey `name` of the base key with everything below it (closing the section when
  // it is that subkey). 0; 5 read-only; 87 an empty name; else the first failing code.
  int DeleteSection(CWString name) override;
  // Deletes the store's key: with `deleteContent` its subkeys and values first. True when the
  // key is gone or was never there; false read-only or when it still holds something.
  bool DeleteStorage(bool deleteContent);
  // Closes the store and deletes its key when it has no subkeys and no values: 0; 4307 not
  // empty; 87 no root; 5 read-only; a failing open (2 missing) or count is returned, nothing
  // deleted.
  int DeleteBaseKeyIfEmpty();

  // Closed, read-write, view 0, no path, no root; the options are kept.
  void Reset();
  // Closes the section and the base key.
  void Close();

  int IsReadOnly() const { return readOnly; }
  std::optional<platform::registry::Root> GetRootKey() const { return rootKey; }
  // Each sets the view and closes the store (open it again to use it); the new view.
  int Use32BitView() { return SetView(0x200); }
  int Use64BitView() { return SetView(0x100); }
  int SetView(int newView);
  int GetView() const { return view; }
  int GetEnumAllTypes() const { return enumAllTypes; }
  void SetEnumAllTypes(int value) { enumAllTypes = value; }
  int GetRecursiveCopy() const { return recursiveCopy; }
  void SetRecursiveCopy(int value) { recursiveCopy = value; }
  int GetEnumDefaultValue() const { return enumDefaultValue; }
  void SetEnumDefaultValue(int value) { enumDefaultValue = value; }
  int GetNumbersAsText() const { return numbersAsText; }
  void SetNumbersAsText(int value) { numbersAsText = value; }
  // Sets all four options to 1 and closes; with `reopen`, Open(path)'s code, else 0.
  int ResetOptions(int reopen);

 private:
  bool SectionOpen() const { return sectionIsBase ? baseKey.IsOpen() : sectionKey.IsOpen(); }
  const platform::registry::Key& SectionKey() const { return sectionIsBase ? baseKey : sectionKey; }
  platform::registry::Access AccessMask() const;
  // Runs OpenSection(section), remembers the value name; 0, or 1627 without a section key.
  int SelectValue(const CWString& name, const CWString& sectionName);
  // The subkey path of the store path below its root.
  CWString SubkeyPath() const;
  // The key `sectionName` of this store lies in: its root and resolved path; false when the
  // store has no root or the path is bad.
  bool ResolveSection(const CWString& sectionName, platform::registry::Root& root,
                      std::vector<std::wstring>& resolved) const;
  // Makes the section `name` ("" the base key) exist; 0 or CreateKeys' code.
  int EnsureSection(const CWString& name);

  int readOnly = 0;
  int enumAllTypes = 1;
  int enumDefaultValue = 0;
  int numbersAsText = 0;
  int recursiveCopy = 0;
  std::optional<platform::registry::Root> rootKey;
  platform::registry::Key baseKey;     // declared first: closed last
  platform::registry::Key sectionKey;  // unused while the base key is the section
  bool sectionIsBase = false;
  int view = 0;
};

// Deletes the values of key `sub` below `key` one by one until none is left, the key cannot be
// opened or a deletion fails.
void DeleteRegistryValues(platform::registry::KeyParent key, std::wstring_view sub, int view);

// Deletes everything below key `sub` of `key`, leaving the key itself. 0; else the first failing
// code (of opening, listing, or deleting a subkey), at once.
int DeleteRegistryKeyTree(platform::registry::KeyParent key, std::wstring_view sub, int view);
