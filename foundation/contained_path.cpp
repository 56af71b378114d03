// The containment rule for relative paths from outside the program.
#include "foundation/contained_path.h"

#include <string_view>

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

}  // namespace

bool MakeContainedRelativePath(std::wstring& path) {
  // Backslashes become "/" first, so "a\..\b" is refused as "a/../b"; `path` keeps the rewrite
  // even when false comes back.
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  if (path.empty() || path.front() == L'/') return false;
  // Drive forms such as "C:x" are refused as well as "C:/x".
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':') return false;
  const std::wstring_view view(path);
  size_t start = 0;
  for (;;) {
    const size_t end = view.find(L'/', start);
    // On the last component `end` is npos and substr clamps the length to the rest; a trailing "/"
    // or a "//" yields an empty component and is refused.
    const std::wstring_view component = view.substr(start, end - start);
    if (component.empty() || component == L"." || component == L"..") return false;
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

bool IsPlainFileName(std::wstring_view name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (const wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}
