// The registry store's listings of values and sections, and its copies and moves.
#include <string>

#include "foundation/reg_storage.h"
#include "platform/last_error.h"

namespace reg = platform::registry;

namespace {

bool IsListedType(std::uint32_t type) {
  return type == reg::kTypeString || type == reg::kTypeExpandString || type == reg::kTypeDword;
}

CWString WithoutLeadingBackslash(const CWString& text) {
  return text.starts_with(L'\\') ? text.Mid(1, text.GetLength()) : text;
}

// `base` and `name` as one key path; "" adds nothing.
CWString Joined(CWString base, const CWString& name) {
  if (name.empty()) return base;
  if (!base.ends_with(L'\\')) base += L'\\';
  return base + name;
}

// Whether `inner` is `outer` or lies below it, names compared as the registry compares them.
bool AtOrBelow(const std::vector<std::wstring>& inner, const std::vector<std::wstring>& outer) {
  if (inner.size() < outer.size()) return false;
  for (size_t i = 0; i < outer.size(); ++i) {
    if (reg::FoldName(inner[i]) != reg::FoldName(outer[i])) return false;
  }
  return true;
}

// Whether a copy from `source` to `dest` would write into the tree it reads. The classes root
// reads Software\Classes of both hives, so it reaches into either.
bool CopyReadsItsOwnWrites(reg::Root sourceRoot, std::vector<std::wstring> source,
                           reg::Root destRoot, const std::vector<std::wstring>& dest) {
  if (sourceRoot == reg::Root::ClassesRoot &&
      (destRoot == reg::Root::LocalMachine || destRoot == reg::Root::CurrentUser)) {
    source.insert(source.begin(), {L"Software", L"Classes"});
    sourceRoot = destRoot;
  }
  return sourceRoot == destRoot && AtOrBelow(dest, source);
}

}  // namespace

int RegStorage::EnumValueNames(std::vector<CWString>& out, CWString sectionName) {
  out.clear();
  OpenSection(std::move(sectionName));
  if (!SectionOpen()) return 0;
  bool hasUnnamed = false;
  std::wstring name;
  std::uint32_t type = reg::kTypeNone;
  for (std::uint32_t i = 0; reg::EnumValue(SectionKey(), i, name, type) == 0; ++i) {
    if (name.empty() && enumDefaultValue == 0) continue;
    if (enumAllTypes == 0 && !IsListedType(type)) continue;
    hasUnnamed = hasUnnamed || name.empty();
    out.emplace_back(std::move(name));
  }
  if (enumDefaultValue != 0 && !hasUnnamed) out.emplace_back();
  return static_cast<int>(out.size());
}

std::vector<CWString> RegStorage::EnumValueNamesArray(int& count, CWString sectionName) {
  std::vector<CWString> names;
  count = EnumValueNames(names, std::move(sectionName));
  return names;
}

int RegStorage::EnumSections(std::vector<CWString>& out) {
  out.clear();
  if (!baseKey.IsOpen()) return 0;
  std::wstring name;
  for (std::uint32_t i = 0; reg::EnumSubkey(baseKey, i, name) == 0; ++i) {
    out.emplace_back(std::move(name));
  }
  return static_cast<int>(out.size());
}

std::vector<CWString> RegStorage::EnumSectionsArray(int& count) {
  std::vector<CWString> names;
  count = EnumSections(names);
  return names;
}

bool RegStorage::ResolveSection(const CWString& sectionName, reg::Root& root,
                                std::vector<std::wstring>& resolved) const {
  if (!rootKey) return false;
  root = *rootKey;
  // Where CreateKeys would put the keys: a leading "\" of either part is dropped.
  const CWString sub =
      Joined(WithoutLeadingBackslash(SubkeyPath()), WithoutLeadingBackslash(sectionName));
  return reg::ResolveKeyPath(root, sub, static_cast<std::uint32_t>(view), resolved) == 0;
}

int RegStorage::EnsureSection(const CWString& name) {
  if (name.empty()) return CreateKeys(true);
  CloseSection();
  OpenSection(name);
  return CreateKeys(false);
}

bool RegStorage::CopySectionTo(CWString sectionName, RegStorage& dest, CWString destSection) {
  if (&dest == this) {
    // One store cannot hold the source and the destination section open at once.
    RegStorage other(path, *this);
    return CopySectionTo(std::move(sectionName), other, std::move(destSection));
  }
  if (rootKey && dest.rootKey) {
    reg::Root sourceRoot, destRoot;
    std::vector<std::wstring> sourcePath, destPath;
    // A copy into its own tree would copy its copies without end; a bad path writes nothing.
    if (!ResolveSection(sectionName, sourceRoot, sourcePath) ||
        !dest.ResolveSection(destSection, destRoot, destPath) ||
        CopyReadsItsOwnWrites(sourceRoot, sourcePath, destRoot, destPath)) {
      platform::SetLastError(87);
      return false;
    }
  }
  if (sectionName.empty()) UseBaseKeyAsSection();
  if (destSection.empty()) dest.UseBaseKeyAsSection();

  bool copied = true;
  const auto fail = [&copied](int code) {
    platform::SetLastError(code);
    copied = false;
  };
  std::vector<CWString> names;
  EnumValueNames(names, sectionName);
  for (const CWString& name : names) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t size = 0;
    std::uint32_t type = reg::kTypeNone;
    const int read = ReadValue(nullptr, &bytes, &size, &type, name, sectionName);
    // The listing names the unnamed value whether or not the key has one.
    if (read == 2 && name.empty()) continue;
    if (read != 0) {
      fail(read);
      continue;
    }
    if (const int written = dest.WriteRawValue(type, bytes, name, destSection)) fail(written);
  }

  if (recursiveCopy != 0) {
    RegStorage source(Joined(path, sectionName), *this);
    if (const int made = dest.EnsureSection(destSection)) fail(made);
    std::vector<CWString> subkeys;
    if (source.EnumSections(subkeys) > 0) {
      RegStorage target(Joined(dest.path, destSection), dest);
      for (const CWString& name : subkeys) {
        if (!source.CopySectionTo(name, target, name)) copied = false;
      }
    }
  } else if (SectionOpen()) {
    // An empty section is copied as an empty key.
    if (const int made = dest.EnsureSection(destSection)) fail(made);
  }
  return copied;
}

bool RegStorage::CopySection(CWString from, CWString to) {
  return CopySectionTo(std::move(from), *this, std::move(to));
}

bool RegStorage::CopyStorageTo(CWString newPath, int newView) {
  if (newPath.empty()) return false;
  if (newPath.CompareNoCase(path.c_str()) == 0 && newView == view) return false;
  const CWString remembered = section;
  const bool rememberedBase = sectionIsBase;
  RegStorage dest(newPath, 0, newView);
  bool copied = true;
  if (recursiveCopy != 0) {
    copied = CopySectionTo(CWString(), dest, CWString());
  } else {
    std::vector<CWString> names;
    EnumSections(names);
    for (const CWString& name : names) {
      if (!CopySectionTo(name, dest, name)) copied = false;
    }
  }
  if (rememberedBase) {
    UseBaseKeyAsSection();
  } else {
    CloseSection();
    if (!remembered.empty()) OpenSection(remembered);
  }
  return copied;
}

bool RegStorage::MoveStorageTo(CWString newPath, int newView, int keepSource) {
  // A store that may not delete its key cannot move it: refused before anything is written.
  if (readOnly != 0 && keepSource == 0) return false;
  const int savedRecursive = recursiveCopy;
  const int savedAllTypes = enumAllTypes;
  const int savedDefault = enumDefaultValue;
  // Everything moves: the base key's values, the unnamed ones, every type and depth.
  recursiveCopy = enumAllTypes = enumDefaultValue = 1;
  const bool copied = CopyStorageTo(newPath, newView);
  recursiveCopy = savedRecursive;
  enumAllTypes = savedAllTypes;
  enumDefaultValue = savedDefault;
  if (!copied) return false;
  const bool deleted = keepSource != 0 || DeleteStorage(true);
  return Open(std::move(newPath), 0, newView) == 0 && deleted;
}
