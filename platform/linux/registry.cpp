// Registry keys over the hive files: roots, views, handles and the calls on them. A handle
// holds its key's path, so each call finds the key afresh in the current file.
#include "platform/registry.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/linux/registry_files.h"
#include "platform/linux/registry_names.h"
#include "platform/system_facts.h"
#include "platform/text.h"

namespace platform::registry {

// Static functions that reach the private members of Key and KeyParent, so the free functions
// below can fill a handle and read back its root, access and path.
struct KeyInternals {
  // Overwrites every field and takes the path by move; the resulting handle is open even for an
  // empty path, which names the root itself.
  static void Set(Key& key, Root root, Access access, std::vector<std::wstring> path) {
    key.open_ = true;
    key.root_ = root;
    key.access_ = access;
    key.path_ = std::move(path);
  }
  static Root RootOf(const Key& key) { return key.root_; }
  static Access AccessOf(const Key& key) { return key.access_; }
  static const std::vector<std::wstring>& PathOf(const Key& key) { return key.path_; }
  static const Key* KeyOf(const KeyParent& parent) { return parent.key_; }
  static Root RootOf(const KeyParent& parent) { return parent.root_; }
};

// The moved-from handle ends closed with an empty path, so any later call through it returns 6
// like a closed key.
Key::Key(Key&& other) noexcept
    : open_(std::exchange(other.open_, false)),
      root_(other.root_),
      access_(other.access_),
      path_(std::move(other.path_)) {
  other.path_.clear();
}

// The self-check matters: without it, moving a key onto itself would move its path into itself and
// then clear it, leaving an open handle with an empty path that names the root.
Key& Key::operator=(Key&& other) noexcept {
  if (this != &other) {
    open_ = std::exchange(other.open_, false);
    root_ = other.root_;
    access_ = other.access_;
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

// Root and access are left as they were; every call checks IsOpen before it uses them.
void Key::Close() {
  open_ = false;
  path_.clear();
}

namespace {

using Path = std::vector<std::wstring>;

// Stands for a key that exists but has nothing stored: the Users root, and the ClassesRoot root
// when neither hive has Software\Classes. It is static, so pointers to it in a KeyView stay valid.
const HiveKey& EmptyKey() {
  static const HiveKey empty;
  return empty;
}

// A key as one call sees it; holds the hive trees it points into.
struct KeyView {
  // These own the loaded trees, keeping them alive while `values` and `subkeySources` point into
  // them, even if LoadHive meanwhile caches a newer tree.
  std::shared_ptr<const HiveKey> user;
  std::shared_ptr<const HiveKey> machine;
  const HiveKey* values = nullptr;            // null: the key does not exist
  std::vector<const HiveKey*> subkeySources;  // their subkeys together are the key's
};

// Returns 0 or a load error; a missing key is 0 with `values` null. Under Users only the root
// exists, with no sources, so it lists no subkeys and no values.
int LoadKey(Root root, const Path& path, KeyView& view) {
  if (root == Root::Users) {
    if (path.empty()) view.values = &EmptyKey();
    return 0;
  }
  if (root == Root::LocalMachine || root == Root::CurrentUser) {
    // The tree is stored in the view's own member so that it outlives this call.
    std::shared_ptr<const HiveKey>& tree = root == Root::LocalMachine ? view.machine : view.user;
    const int error = LoadHive(root == Root::LocalMachine ? Hive::Machine : Hive::User, tree);
    if (error != 0) return error;
    view.values = FindKey(*tree, path);
    if (view.values != nullptr) view.subkeySources.push_back(view.values);
    return 0;
  }
  // ClassesRoot: the user's Software\Classes over the machine's.
  if (const int error = LoadHive(Hive::User, view.user)) return error;
  if (const int error = LoadHive(Hive::Machine, view.machine)) return error;
  Path classes{L"Software", L"Classes"};
  classes.insert(classes.end(), path.begin(), path.end());
  const HiveKey* user = FindKey(*view.user, classes);
  const HiveKey* machine = FindKey(*view.machine, classes);
  // Values come only from the user's key when it exists, while subkeys come from both. Example: if
  // the user's .txt key holds A and the machine's holds B, only A is seen, but subkeys of both are
  // listed.
  view.values = user != nullptr ? user : machine;
  if (view.values == nullptr && path.empty()) view.values = &EmptyKey();
  for (const HiveKey* source : {user, machine}) {
    if (source != nullptr) view.subkeySources.push_back(source);
  }
  return 0;
}

// The key's subkey names by folded name, each once (the first source's case wins).
std::map<std::wstring, std::wstring> SubkeyNames(const KeyView& view) {
  std::map<std::wstring, std::wstring> names;
  for (const HiveKey* source : view.subkeySources) {
    for (const auto& [folded, subkey] : source->subkeys) names.try_emplace(folded, subkey->name);
  }
  return names;
}

// Loads an open key; 1018 when it no longer exists.
int LoadOpenKey(const Key& key, KeyView& view) {
  if (!key.IsOpen()) return 6;
  if (const int error = LoadKey(KeyInternals::RootOf(key), KeyInternals::PathOf(key), view)) {
    return error;
  }
  return view.values == nullptr ? 1018 : 0;
}

// Only LocalMachine is redirected. kViewDefault redirects only when Is32BitEditionOn64BitSystem
// holds.
bool MapsTo32BitView(Root root, std::uint32_t view) {
  if (root != Root::LocalMachine) return false;
  return view == kView32 || (view == kViewDefault && Is32BitEditionOn64BitSystem());
}

// Where a call's key lies: its root, the parent's path and the full path (view applied).
struct Target {
  Root root = Root::LocalMachine;
  bool fromKey = false;  // the parent is an open key, not a root
  Access parentAccess = Access::ReadWrite;
  Path parentPath;
  Path path;
  bool sameAsParent = false;  // `sub` was empty
};

// Fills `target` and returns 0, 87 for an unknown view flag or an invalid or too-deep path, or 6
// for a closed parent handle.
int ResolveTarget(KeyParent parent, std::wstring_view sub, std::uint32_t view, Target& target) {
  if (view != kViewDefault && view != kView64 && view != kView32) return 87;
  // Everything needed of the parent is copied: it may be the very handle being opened into.
  if (const Key* key = KeyInternals::KeyOf(parent)) {
    if (!key->IsOpen()) return 6;
    target.fromKey = true;
    target.parentAccess = KeyInternals::AccessOf(*key);
    target.root = KeyInternals::RootOf(*key);
    target.parentPath = KeyInternals::PathOf(*key);
  } else {
    target.root = KeyInternals::RootOf(parent);
  }
  Path names;
  if (const int error = SplitKeyPath(sub, names)) return error;
  target.sameAsParent = names.empty();
  target.path = target.parentPath;
  target.path.insert(target.path.end(), names.begin(), names.end());
  // Redirects SOFTWARE (any case) by inserting WOW6432Node second. Example: SOFTWARE\Foo in the
  // 32-bit view becomes SOFTWARE\WOW6432Node\Foo, while SOFTWARE\Wow6432Node\Foo is left alone, so
  // a parent path that was already redirected is not redirected twice. An empty `sub` is never
  // redirected.
  if (!target.sameAsParent && MapsTo32BitView(target.root, view) &&
      FoldName(target.path[0]) == L"SOFTWARE" &&
      (target.path.size() < 2 || FoldName(target.path[1]) != L"WOW6432NODE")) {
    target.path.insert(target.path.begin() + 1, L"WOW6432Node");
  }
  // The hive file could not be read back with a deeper key in it.
  return target.path.size() > kMaxKeyDepth ? 87 : 0;
}

// 2 for a missing key, 1018 when its parent key was deleted meanwhile.
int MissingKeyCode(const Target& target) {
  if (!target.fromKey || target.parentPath.empty()) return 2;
  KeyView parent;
  const int error = LoadKey(target.root, target.parentPath, parent);
  return error != 0 ? error : parent.values == nullptr ? 1018 : 2;
}

// ClassesRoot and Users are drawn from both hives or from none, so no single file takes their
// writes.
std::optional<Hive> WritableHive(Root root) {
  if (root == Root::LocalMachine) return Hive::Machine;
  if (root == Root::CurrentUser) return Hive::User;
  return std::nullopt;
}

// The hive a write through `key` goes to; 5 for a read handle or a read-only root.
int WriteHiveOf(const Key& key, Hive& hive) {
  if (!key.IsOpen()) return 6;
  const auto writable = WritableHive(KeyInternals::RootOf(key));
  if (!writable || KeyInternals::AccessOf(key) != Access::ReadWrite) return 5;
  hive = *writable;
  return 0;
}

// The write-side check of a target: 5 through ClassesRoot, Users or a read handle.
int WriteHiveOf(const Target& target, Hive& hive) {
  const auto writable = WritableHive(target.root);
  if (!writable) return 5;
  if (target.parentAccess != Access::ReadWrite) {
    return 5;
  }
  hive = *writable;
  return 0;
}

}  // namespace

// Applies the same splitting, validation and view redirection as OpenKey, but never loads a hive.
int ResolveKeyPath(Root root, std::wstring_view sub, std::uint32_t view,
                   std::vector<std::wstring>& out) {
  Target target;
  if (const int error = ResolveTarget(root, sub, view, target)) return error;
  out = std::move(target.path);
  return 0;
}

// The target is resolved before `out` is closed because `parent` may be `out` itself; closing it
// first would make the parent look closed and return 6.
int OpenKey(KeyParent parent, std::wstring_view sub, Access access, std::uint32_t view, Key& out) {
  Target target;
  const int resolved = ResolveTarget(parent, sub, view, target);
  out.Close();
  if (resolved != 0) return resolved;
  // An empty path is a root, which opens without loading anything.
  if (!target.path.empty()) {
    KeyView found;
    if (const int error = LoadKey(target.root, target.path, found)) return error;
    // With an empty `sub`, the key is the parent's own, so its absence means it was deleted
    // (1018).
    if (found.values == nullptr) return target.sameAsParent ? 1018 : MissingKeyCode(target);
  }
  KeyInternals::Set(out, target.root, access, std::move(target.path));
  return 0;
}

// `*created` is cleared first, so every failure path leaves it false.
int CreateKey(KeyParent parent, std::wstring_view sub, std::uint32_t view, Key& out,
              bool* created) {
  Target target;
  const int resolved = ResolveTarget(parent, sub, view, target);
  out.Close();
  if (created != nullptr) *created = false;
  if (resolved != 0) return resolved;
  Hive hive;
  if (const int error = WriteHiveOf(target, hive)) return error;
  bool made = false;
  // An empty `sub` writes nothing: it reopens the parent's key as a ReadWrite handle once the key
  // is confirmed to still exist.
  if (target.sameAsParent) {
    if (!target.path.empty()) {
      KeyView found;
      if (const int error = LoadKey(target.root, target.path, found)) return error;
      if (found.values == nullptr) return 1018;
    }
  } else {
    // Runs under the hive lock on a freshly read tree. A parent deleted since it was opened gives
    // 1018 rather than being recreated. Once one component is created, every later one is new as
    // well, so `made` ends true exactly when the final key was added.
    const int error = ModifyHive(hive, [&](HiveKey& root, bool& changed) {
      if (!target.parentPath.empty() && FindKey(root, target.parentPath) == nullptr) return 1018;
      HiveKey* key = &root;
      for (const std::wstring& name : target.path) key = &key->EnsureSubkey(name, &made);
      changed = made;
      return 0;
    });
    if (error != 0) return error;
  }
  if (created != nullptr) *created = made;
  KeyInternals::Set(out, target.root, Access::ReadWrite, std::move(target.path));
  return 0;
}

int GetValue(const Key& key, std::wstring_view name, RegValue& out) {
  // Name validity is checked only for an open handle, so a closed one reports 6 rather than 87.
  if (key.IsOpen() && !IsValidValueName(name)) return 87;
  KeyView view;
  if (const int error = LoadOpenKey(key, view)) return error;
  // LoadOpenKey returning 0 guarantees that `values` is non-null.
  const HiveValue* value = view.values->FindValue(name);
  if (value == nullptr) return 2;
  out.type = value->type;
  out.bytes = value->bytes;
  return 0;
}

int SetValue(const Key& key, std::wstring_view name, std::uint32_t type,
             std::span<const std::uint8_t> bytes) {
  Hive hive;
  if (const int error = WriteHiveOf(key, hive)) return error;
  if (!IsValidValueName(name)) return 87;
  // The key is looked up again in the tree read under the lock, so a key deleted after it was
  // opened gives 1018. Writing an identical value leaves `changed` false, and the file is not
  // rewritten.
  return ModifyHive(hive, [&](HiveKey& root, bool& changed) {
    HiveKey* target = FindKey(root, KeyInternals::PathOf(key));
    if (target == nullptr) return 1018;
    changed = target->SetValue(name, type, bytes);
    return 0;
  });
}

int DeleteValue(const Key& key, std::wstring_view name) {
  Hive hive;
  if (const int error = WriteHiveOf(key, hive)) return error;
  if (!IsValidValueName(name)) return 87;
  // Nothing to delete needs no lock (and no write access).
  KeyView view;
  if (const int error = LoadOpenKey(key, view)) return error;
  if (view.values->FindValue(name) == nullptr) return 2;
  // The value may have been removed between the check above and taking the lock; that case also
  // yields 2, with nothing written.
  return ModifyHive(hive, [&](HiveKey& root, bool& changed) {
    HiveKey* target = FindKey(root, KeyInternals::PathOf(key));
    if (target == nullptr) return 1018;
    changed = target->RemoveValue(name);
    return changed ? 0 : 2;
  });
}

// Every call reloads the key, so indices refer to the key as it stands at that call. Each call
// walks the map up to `index`. A single source is indexed directly; no source or two sources go
// through the merged names. Past the end gives 259.
int EnumSubkey(const Key& key, std::uint32_t index, std::wstring& name) {
  KeyView view;
  if (const int error = LoadOpenKey(key, view)) return error;
  if (view.subkeySources.size() == 1) {
    const auto& subkeys = view.subkeySources.front()->subkeys;
    if (index >= subkeys.size()) return 259;
    name = std::next(subkeys.begin(), index)->second->name;
    return 0;
  }
  const auto names = SubkeyNames(view);
  if (index >= names.size()) return 259;
  name = std::next(names.begin(), index)->second;
  return 0;
}

// Values are listed in insertion order. For ClassesRoot only the source chosen in LoadKey
// contributes them.
int EnumValue(const Key& key, std::uint32_t index, std::wstring& name, std::uint32_t& type) {
  KeyView view;
  if (const int error = LoadOpenKey(key, view)) return error;
  if (index >= view.values->values.size()) return 259;
  name = view.values->values[index].name;
  type = view.values->values[index].type;
  return 0;
}

int CountEntries(const Key& key, std::uint32_t& subkeys, std::uint32_t& values) {
  KeyView view;
  if (const int error = LoadOpenKey(key, view)) return error;
  // Counted by the same rule EnumSubkey uses, so the count matches the indices it accepts.
  subkeys = static_cast<std::uint32_t>(view.subkeySources.size() == 1
                                           ? view.subkeySources.front()->subkeys.size()
                                           : SubkeyNames(view).size());
  values = static_cast<std::uint32_t>(view.values->values.size());
  return 0;
}

// An empty `sub` gives 87: a handle cannot delete its own key.
int DeleteKey(KeyParent parent, std::wstring_view sub, std::uint32_t view) {
  Target target;
  if (const int error = ResolveTarget(parent, sub, view, target)) return error;
  if (target.sameAsParent) return 87;
  Hive hive;
  if (const int error = WriteHiveOf(target, hive)) return error;
  KeyView found;
  // The existence check runs before locking so that a missing key reports 2 or 1018 without taking
  // the lock.
  if (const int error = LoadKey(target.root, target.path, found)) return error;
  if (found.values == nullptr) return MissingKeyCode(target);
  return ModifyHive(hive, [&](HiveKey& root, bool& changed) {
    if (!target.parentPath.empty() && FindKey(root, target.parentPath) == nullptr) return 1018;
    // The path is non-empty here, since an empty `sub` returned earlier, so first(size - 1) is
    // valid. A key that still has subkeys is refused with 5.
    const std::span<const std::wstring> path(target.path);
    HiveKey* owner = FindKey(root, path.first(path.size() - 1));
    HiveKey* key = owner == nullptr ? nullptr : owner->FindSubkey(path.back());
    if (key == nullptr) return 2;
    if (!key->subkeys.empty()) return 5;
    changed = owner->RemoveSubkey(path.back());
    return 0;
  });
}

// ModifyHive has already committed every write to the file by the time it returns.
int Flush(Root) { return 0; }

// Empty for ClassesRoot and Users, and for CurrentUser when HivePath finds no home folder.
std::wstring HiveFile(Root root) {
  const auto hive = WritableHive(root);
  return hive ? DecodeUtf8(HivePath(*hive)) : std::wstring();
}

}  // namespace platform::registry
