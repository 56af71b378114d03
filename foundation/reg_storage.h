// The registry store: a BaseStorage over one registry key named by a store path (a root code
// "CR", "CU", "LM" or "US" in any case, "\", the subkey path), whose sections are its subkeys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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
