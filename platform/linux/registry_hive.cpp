// One hive tree: key and value look-ups by folded name, and freeing it level by level.
#include "platform/linux/registry_hive.h"

#include <algorithm>
#include <utility>

#include "platform/linux/registry_names.h"

namespace platform::registry {

HiveKey::~HiveKey() {
  // Every key is emptied of its subkeys before it goes, so each destructor that runs from here
  // finds nothing left to free below it.
  std::vector<std::unique_ptr<HiveKey>> pending;
  const auto detach = [&pending](HiveKey& key) {
    for (auto& [folded, subkey] : key.subkeys) pending.push_back(std::move(subkey));
    key.subkeys.clear();
  };
  detach(*this);
  // `pending` serves as a stack: each popped key's children are detached onto it before the key is
  // destroyed at the end of the iteration, so no destructor ever recurses.
  while (!pending.empty()) {
    const std::unique_ptr<HiveKey> key = std::move(pending.back());
    pending.pop_back();
    detach(*key);
  }
}

HiveKey* HiveKey::FindSubkey(std::wstring_view name) const {
  const auto found = subkeys.find(FoldName(name));
  return found == subkeys.end() ? nullptr : found->second.get();
}

// try_emplace first inserts an empty pointer, which is filled only for a new slot. An existing key
// keeps its first spelling. Example: with "Foo" present, EnsureSubkey("FOO") returns Foo and
// reports false.
HiveKey& HiveKey::EnsureSubkey(std::wstring_view name, bool* created) {
  auto [slot, added] = subkeys.try_emplace(FoldName(name));
  if (added) {
    slot->second = std::make_unique<HiveKey>();
    slot->second->name = name;
  }
  if (created != nullptr) *created = added;
  return *slot->second;
}

bool HiveKey::RemoveSubkey(std::wstring_view name) { return subkeys.erase(FoldName(name)) != 0; }

// A linear scan, since values are kept in a vector to preserve their insertion order.
const HiveValue* HiveKey::FindValue(std::wstring_view name) const {
  const std::wstring folded = FoldName(name);
  for (const HiveValue& value : values) {
    if (value.folded == folded) return &value;
  }
  return nullptr;
}

HiveValue* HiveKey::FindValue(std::wstring_view name) {
  return const_cast<HiveValue*>(static_cast<const HiveKey*>(this)->FindValue(name));
}

// Returns false only for the same type and identical bytes, which lets a caller skip rewriting the
// file. An existing value keeps its spelling, position and comments.
bool HiveKey::SetValue(std::wstring_view name, std::uint32_t type,
                       std::span<const std::uint8_t> bytes) {
  const std::wstring folded = FoldName(name);
  for (HiveValue& value : values) {
    if (value.folded != folded) continue;
    if (value.type == type && std::ranges::equal(value.bytes, bytes)) return false;
    value.type = type;
    value.bytes.assign(bytes.begin(), bytes.end());
    return true;
  }
  values.push_back(HiveValue{std::wstring(name), folded, type, {bytes.begin(), bytes.end()}, {}});
  return true;
}

bool HiveKey::RemoveValue(std::wstring_view name) {
  const std::wstring folded = FoldName(name);
  // Every value with the same folded name is removed; SetValue keeps at most one per folded name.
  return std::erase_if(values, [&](const HiveValue& value) { return value.folded == folded; }) != 0;
}

// An empty path yields `root` itself.
const HiveKey* FindKey(const HiveKey& root, std::span<const std::wstring> path) {
  const HiveKey* key = &root;
  for (const std::wstring& name : path) {
    key = key->FindSubkey(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

HiveKey* FindKey(HiveKey& root, std::span<const std::wstring> path) {
  return const_cast<HiveKey*>(FindKey(static_cast<const HiveKey&>(root), path));
}

}  // namespace platform::registry
