// File and folder existence through the platform's path test.
#include "foundation/file_checks.h"

#include "platform/files.h"

bool FileExists(const CWString& path) {
  return platform::PathKind(path) == platform::PathType::Other;
}

bool DirectoryExists(const CWString& path) {
  std::wstring_view name = path;
  if (name.size() > 1 && name.back() == L'/') name.remove_suffix(1);
  return platform::PathKind(name) == platform::PathType::Directory;
}
