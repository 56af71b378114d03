// The registry store's path, keys, sections, view and options.
#include "foundation/reg_storage.h"

namespace reg = platform::registry;

namespace {

struct RootCode {
  const wchar_t* code;
  reg::Root root;
};

constexpr RootCode kRootCodes[] = {
    {L"CR", reg::Root::ClassesRoot},
    {L"CU", reg::Root::CurrentUser},
    {L"LM", reg::Root::LocalMachine},
    {L"US", reg::Root::Users},
};

std::optional<reg::Root> RootOfPath(const CWString& path) {
  // Only the first two characters are compared, in any case, so "lm\Software" resolves to
  // LocalMachine.
  const CWString code = path.Left(2);
  for (const RootCode& entry : kRootCodes) {
    if (code.CompareNoCase(entry.code) == 0) return entry.root;
  }
  return std::nullopt;
}

// The subkey path: after "XX\", or from the third character when no "\" follows the code.
CWString SubkeyPathOf(const CWString& path) {
  // "LM\Software\A" gives "Software\A"; "LMSoftware" gives "Software".
  if (path.size() > 2 && path[2] == L'\\') return path.Mid(3, path.GetLength());
  return path.Mid(2, path.GetLength());
}

CWString WithoutLeadingBackslash(const CWString& text) {
  return text.starts_with(L'\\') ? text.Mid(1, text.GetLength()) : text;
}

}  // namespace

// `path` is copied into the base before the body moves it into Open.
RegStorage::RegStorage(CWString path, int readOnly, int view) : BaseStorage(path) {
  Open(std::move(path), readOnly, view);
}

RegStorage::RegStorage(CWString path, const RegStorage& like) : BaseStorage(path) {
  OpenLike(std::move(path), like);
}

reg::Access RegStorage::AccessMask() const {
  return readOnly != 0 ? reg::Access::Read : reg::Access::ReadWrite;
}

int RegStorage::Open(CWString newPath) {
  // rootKey is set before the check; the path is replaced and the old keys closed only once the
  // root code is known.
  rootKey = RootOfPath(newPath);
  if (!rootKey) return 87;
  path = std::move(newPath);
  Close();
  return reg::OpenKey(*rootKey, SubkeyPathOf(path), AccessMask(), static_cast<std::uint32_t>(view),
                      baseKey);
}

int RegStorage::Open(CWString newPath, int newReadOnly, int newView) {
  readOnly = newReadOnly;
  view = newView;
  return Open(std::move(newPath));
}

int RegStorage::OpenLike(CWString newPath, const RegStorage& other) {
  readOnly = other.IsReadOnly();
  view = other.GetView();
  enumAllTypes = other.GetEnumAllTypes();
  enumDefaultValue = other.GetEnumDefaultValue();
  recursiveCopy = other.GetRecursiveCopy();
  numbersAsText = other.GetNumbersAsText();
  return Open(std::move(newPath));
}

int RegStorage::OpenSection(CWString name) {
  // An empty name keeps what is open and succeeds while either the section or the base key is
  // open.
  if (name.empty()) return SectionOpen() || baseKey.IsOpen() ? 0 : 87;
  if (name == section && SectionOpen()) return 0;
  section = std::move(name);
  // A base key standing in as the section is only unflagged, never closed; a real section key is
  // closed before sectionKey is reused.
  if (sectionIsBase) {
    sectionIsBase = false;
  } else {
    sectionKey.Close();
  }
  // The section name is kept even when this open fails, so CreateKeys can create that subkey
  // later.
  return reg::OpenKey(baseKey, section, AccessMask(), static_cast<std::uint32_t>(view), sectionKey);
}

bool RegStorage::Flush() {
  // A flush failure is ignored; the result is true in every case.
  if (rootKey) reg::Flush(*rootKey);
  return true;
}

CWString RegStorage::SubkeyPath() const { return SubkeyPathOf(path); }

// Unlike SubkeyPathOf, this always skips three characters, assuming the "XX\" form.
CWString RegStorage::GetPathWithoutRoot() const { return path.Mid(3, path.GetLength()); }

void RegStorage::CloseSection() {
  if (sectionIsBase) {
    sectionIsBase = false;
  } else {
    sectionKey.Close();
  }
  section.clear();
}

int RegStorage::UseBaseKeyAsSection() {
  CloseSection();
  sectionIsBase = true;
  return 0;
}

int RegStorage::CreateKeys(bool baseOnly) {
  if (!baseKey.IsOpen()) {
    if (readOnly != 0) return 5;
    if (!rootKey) return 6;
    if (const int error = reg::CreateKey(*rootKey, WithoutLeadingBackslash(SubkeyPathOf(path)),
                                         static_cast<std::uint32_t>(view), baseKey)) {
      return error;
    }
  }
  // The section is created below baseKey from the remembered name; clearing sectionIsBase first
  // puts the new key into sectionKey.
  if (!baseOnly && !SectionOpen()) {
    if (readOnly != 0) return 5;
    sectionIsBase = false;
    return reg::CreateKey(baseKey, WithoutLeadingBackslash(section),
                          static_cast<std::uint32_t>(view), sectionKey);
  }
  return 0;
}

bool RegStorage::OpenOrCreateSection(CWString name) {
  if (name.empty()) return false;
  CloseSection();
  // OpenSection's result is ignored: a missing subkey fails there, and CreateKeys then creates it
  // under the name OpenSection stored.
  OpenSection(std::move(name));
  return CreateKeys(false) == 0;
}

void RegStorage::Reset() {
  view = 0;
  readOnly = 0;
  path.clear();
  Close();
  rootKey.reset();
}

void RegStorage::Close() {
  CloseSection();
  baseKey.Close();
}

int RegStorage::SetView(int newView) {
  view = newView;
  // The view only affects keys opened later, which is why the store is closed here.
  Close();
  return view;
}

int RegStorage::ResetOptions(int reopen) {
  enumAllTypes = 1;
  enumDefaultValue = 1;
  numbersAsText = 1;
  recursiveCopy = 1;
  Close();
  return reopen != 0 ? Open(path) : 0;
}
