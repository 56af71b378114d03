// Registry name rules: one fixed locale for case folding, whatever the process locale is.
#include "platform/linux/registry_names.h"

#include <algorithm>
#include <locale>
#include <stdexcept>

namespace platform::registry {
namespace {

constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

const std::ctype<wchar_t>& UpperCaser() {
  static const std::locale locale = [] {
    // Debian always ships C.UTF-8; the classic locale keeps names working without it.
    try {
      return std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return std::use_facet<std::ctype<wchar_t>>(locale);
}

// Text that the UTF-8 hive file can hold and that cannot break its lines.
bool IsStorableNameText(std::wstring_view name) {
  for (wchar_t c : name) {
    const auto value = static_cast<char32_t>(c);
    if (value < 0x20 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
  }
  return true;
}

}  // namespace

std::wstring FoldName(std::wstring_view name) {
  std::wstring folded(name);
  UpperCaser().toupper(folded.data(), folded.data() + folded.size());
  return folded;
}

int SplitKeyPath(std::wstring_view path, std::vector<std::wstring>& out) {
  out.clear();
  if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  if (path.empty()) return 0;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(L'\\', start);
    const std::wstring_view name =
        path.substr(start, end == std::wstring_view::npos ? end : end - start);
    if (!IsValidKeyName(name)) {
      out.clear();
      return 87;
    }
    out.emplace_back(name);
    if (end == std::wstring_view::npos) return 0;
    start = end + 1;
  }
}

size_t KeyPathDepth(std::wstring_view path) {
  if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  if (path.empty()) return 0;
  return static_cast<size_t>(std::ranges::count(path, L'\\')) + 1;
}

bool IsValidKeyName(std::wstring_view name) {
  return !name.empty() && name.size() <= kMaxKeyName &&
         name.find(L'\\') == std::wstring_view::npos && IsStorableNameText(name);
}

bool IsValidValueName(std::wstring_view name) {
  return name.size() <= kMaxValueName && IsStorableNameText(name);
}

}  // namespace platform::registry
