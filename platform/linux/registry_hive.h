// The in-memory tree of one hive: keys with ordered values and name-sorted subkeys.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

struct HiveValue {
  std::wstring name;    // as first given
  std::wstring folded;  // FoldName(name)
  std::uint32_t type = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::wstring> comments;  // the comment lines read just before its line
};

struct HiveKey {
  std::wstring name;              // as first given; "" for the hive's root
  std::vector<HiveValue> values;  // in insertion order
  std::map<std::wstring, std::unique_ptr<HiveKey>> subkeys;  // by folded name
  // Comment lines an administrator wrote, kept so that a rewrite keeps them: those read just
  // before the key's line (the root: those of the file's head, before the first key line and
  // a blank line, and those before its own line), and (the root only) those at the file's end.
  std::vector<std::wstring> comments;
  std::vector<std::wstring> trailingComments;

  // Frees the subtree without nesting a call per level, however deep it is.
  ~HiveKey();

  // The subkey `name` (any case), or null.
  HiveKey* FindSubkey(std::wstring_view name) const;
  // The subkey `name`, added (keeping this case) when missing; `created` tells which.
  HiveKey& EnsureSubkey(std::wstring_view name, bool* created = nullptr);
  // Removes the subkey `name`; false when there is none.
  bool RemoveSubkey(std::wstring_view name);

  // The value `name` (any case), or null.
  const HiveValue* FindValue(std::wstring_view name) const;
  HiveValue* FindValue(std::wstring_view name);
  // Sets the value in its place, or last when new; false when it already held exactly this.
  bool SetValue(std::wstring_view name, std::uint32_t type, std::span<const std::uint8_t> bytes);
  // Removes the value `name`; false when there is none.
  bool RemoveValue(std::wstring_view name);
};

// The key at `path` below `root` (components in any case), or null.
const HiveKey* FindKey(const HiveKey& root, std::span<const std::wstring> path);
HiveKey* FindKey(HiveKey& root, std::span<const std::wstring> path);

}  // namespace platform::registry
