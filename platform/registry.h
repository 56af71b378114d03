// The settings registry: keys with typed values kept in two .reg text files (the machine hive
// and the user's), with the registry's roots, 64/32-bit views and Windows-style result codes.
// Not thread-safe: the program's own code is single-threaded.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/problem_reports.h"

namespace platform::registry {

// LocalMachine is the machine hive, CurrentUser the user's; ClassesRoot merges both
// Software\Classes keys (the user's key wins, subkeys are the union; read-only); Users is
// always empty.
enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users };

enum class Access { Read, ReadWrite };

// View 0 is the process's own (0x200 in the 32-bit edition); 0x100 maps nothing; 0x200 maps
// LocalMachine\Software to Software\WOW6432Node.
inline constexpr std::uint32_t kViewDefault = 0;
inline constexpr std::uint32_t kView64 = 0x100;
inline constexpr std::uint32_t kView32 = 0x200;

inline constexpr std::uint32_t kTypeNone = 0;
inline constexpr std::uint32_t kTypeString = 1;
inline constexpr std::uint32_t kTypeExpandString = 2;
inline constexpr std::uint32_t kTypeBinary = 3;
inline constexpr std::uint32_t kTypeDword = 4;
inline constexpr std::uint32_t kTypeMultiString = 7;
inline constexpr std::uint32_t kTypeQword = 11;

// A value's type number and its exact bytes (strings as UTF-16LE with the ending NUL).
struct RegValue {
  std::uint32_t type = kTypeNone;
  std::vector<std::uint8_t> bytes;
};

// An open key: a move-only handle that closes itself. A failed open or create leaves it closed.
// It holds a root and a path, so every call finds the key afresh in the current file.
class Key {
 public:
  Key() = default;
  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  bool IsOpen() const { return open_; }
  void Close();

 private:
  friend struct KeyInternals;
  bool open_ = false;
  Root root_ = Root::LocalMachine;
  Access access_ = Access::Read;
  // The key's path below its root, view mapping already applied.
  std::vector<std::wstring> path_;
};

// Where a key path starts: a root, or an open key.
class KeyParent {
 public:
  KeyParent(Root root) : root_(root) {}      // NOLINT: a root is a parent
  KeyParent(const Key& key) : key_(&key) {}  // NOLINT: so is an open key

 private:
  friend struct KeyInternals;
  Root root_ = Root::LocalMachine;
  const Key* key_ = nullptr;
};

// Opens `sub` (components split at "\", one trailing "\" ignored; empty: the root itself or a
// second handle to the parent's key) into `out`. 0; 2 missing; 5 hive unreadable; 6 parent not
// open; 87 bad path (or one deeper than 512 levels) or view; 1018 parent key deleted since it
// was opened. Never checks writability.
int OpenKey(KeyParent parent, std::wstring_view sub, Access access, std::uint32_t view, Key& out);

// The path below `root` that `sub` names in `view`, as OpenKey finds it (LocalMachine\Software
// in the 32-bit view lies under WOW6432Node); one component per key. 0, or 87 for a bad path or
// view. Looks at no hive.
int ResolveKeyPath(Root root, std::wstring_view sub, std::uint32_t view,
                   std::vector<std::wstring>& out);

// The name upper-cased by the fixed C.UTF-8 locale; names that fold alike are the same name.
std::wstring FoldName(std::wstring_view name);

// Opens `sub` read-write, creating the missing keys on its path; `created` (optional) tells
// whether the last key was new. Codes as OpenKey, plus 3 no user hive location, 5 the hive
// cannot be written or the parent is read-only, ClassesRoot or Users, 1009 hive malformed (or
// not read: not a regular file, larger than 64 MiB).
int CreateKey(KeyParent parent, std::wstring_view sub, std::uint32_t view, Key& out,
              bool* created = nullptr);

// The value `name` ("" the unnamed value) of the key. 0; 2 missing; 6 key not open; 87 bad
// name; 1018 key deleted; hive read errors as OpenKey.
int GetValue(const Key& key, std::wstring_view name, RegValue& out);

// Stores the value (a new name goes last, an existing one keeps its place). 0; 5 read handle or
// the hive cannot be written; 87 bad name; 1009 hive malformed; 1018 key deleted.
int SetValue(const Key& key, std::wstring_view name, std::uint32_t type,
             std::span<const std::uint8_t> bytes);

// Removes the value. 0; 2 missing; other codes as SetValue.
int DeleteValue(const Key& key, std::wstring_view name);

// The name of subkey `index` (subkeys by upper-cased name in code-point order). 0; 259 past the
// end; 1018 key deleted.
int EnumSubkey(const Key& key, std::uint32_t index, std::wstring& name);

// The name and type of value `index` (values in insertion order). 0; 259 past the end; 1018.
int EnumValue(const Key& key, std::uint32_t index, std::wstring& name, std::uint32_t& type);

// The numbers of subkeys and values. 0; 1018 key deleted.
int CountEntries(const Key& key, std::uint32_t& subkeys, std::uint32_t& values);

// Deletes `sub` with its values. 0; 2 missing; 5 it has subkeys, or the hive cannot be
// written, or the parent is read-only, ClassesRoot or Users; 87 empty `sub`; 1009; 1018.
int DeleteKey(KeyParent parent, std::wstring_view sub, std::uint32_t view);

// 0: every write is already durable when it returns.
int Flush(Root root);

// Each report of a malformed or unread hive file (once per file version) goes to the platform
// layer's problem reporter (platform/problem_reports.h).
using platform::SetProblemReporter;

// The hive file of LocalMachine or CurrentUser, "" when it has none (CurrentUser without a
// home folder) or for the other roots.
std::wstring HiveFile(Root root);

// UTF-16LE bytes of the text with the ending NUL, as string values hold them.
std::vector<std::uint8_t> ToRegString(std::wstring_view text);

// The text of string value bytes: stops at the first NUL unit, drops an odd last byte, turns an
// unpaired surrogate into U+FFFD.
std::wstring FromRegString(std::span<const std::uint8_t> bytes);

// The number of a REG_DWORD of 4 bytes or a REG_QWORD of 8 (little-endian); false for any other
// type or size.
bool NumberOf(std::uint32_t type, std::span<const std::uint8_t> bytes, std::uint64_t& out);

}  // namespace platform::registry
