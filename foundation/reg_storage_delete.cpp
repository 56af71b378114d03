// The registry store's deletions of values, sections and its own key, and the free functions
// that empty a key of its values or its subkeys.
#include <string>

#include "foundation/reg_storage.h"

namespace reg = platform::registry;

int RegStorage::DeleteValue(CWString name, CWString sectionName) {
  if (readOnly != 0) return 5;
  OpenSection(std::move(sectionName));
  if (!SectionOpen()) return 0;
  valueName = name;
  return reg::DeleteValue(SectionKey(), name);
}

int RegStorage::DeleteSection(CWString name) {
  if (readOnly != 0) return 5;
  // "" would name the base key itself: DeleteStorage is the way to delete that.
  if (name.empty()) return 87;
  if (reg::FoldName(name) == reg::FoldName(section)) CloseSection();
  const auto keyView = static_cast<std::uint32_t>(view);
  const int error = DeleteRegistryKeyTree(baseKey, name, view);
  return error != 0 ? error : reg::DeleteKey(baseKey, name, keyView);
}

bool RegStorage::DeleteStorage(bool deleteContent) {
  if (readOnly != 0) return false;
  if (deleteContent) {
    int count = 0;
    for (const CWString& name : EnumSectionsArray(count)) DeleteSection(name);
    if (rootKey) DeleteRegistryValues(*rootKey, SubkeyPath(), view);
  }
  const int error = DeleteBaseKeyIfEmpty();
  return error == 0 || error == 2;
}

int RegStorage::DeleteBaseKeyIfEmpty() {
  if (!rootKey) return 87;
  if (readOnly != 0) return 5;
  Close();
  const auto keyView = static_cast<std::uint32_t>(view);
  reg::Key key;
  if (const int error = reg::OpenKey(*rootKey, SubkeyPath(), reg::Access::Read, keyView, key)) {
    return error;
  }
  std::uint32_t subkeys = 0;
  std::uint32_t values = 0;
  if (const int error = reg::CountEntries(key, subkeys, values)) return error;
  if (subkeys != 0 || values != 0) return 4307;
  return reg::DeleteKey(*rootKey, SubkeyPath(), keyView);
}

void DeleteRegistryValues(reg::KeyParent key, std::wstring_view sub, int view) {
  for (;;) {
    reg::Key opened;
    if (reg::OpenKey(key, sub, reg::Access::ReadWrite, static_cast<std::uint32_t>(view), opened)) {
      return;
    }
    std::wstring name;
    std::uint32_t type = reg::kTypeNone;
    if (reg::EnumValue(opened, 0, name, type) != 0) return;
    if (reg::DeleteValue(opened, name) != 0) return;
  }
}

int DeleteRegistryKeyTree(reg::KeyParent key, std::wstring_view sub, int view) {
  const auto keyView = static_cast<std::uint32_t>(view);
  for (;;) {
    reg::Key opened;
    if (const int error = reg::OpenKey(key, sub, reg::Access::ReadWrite, keyView, opened)) {
      return error;
    }
    std::wstring name;
    const int listed = reg::EnumSubkey(opened, 0, name);
    if (listed == 259) return 0;
    if (listed != 0) return listed;
    // A child that stays (a hive that cannot be written) would be found first again forever.
    if (const int error = DeleteRegistryKeyTree(opened, name, view)) return error;
    if (const int error = reg::DeleteKey(opened, name, keyView)) return error;
  }
}
