// Registry names: the checks of key paths and value names (folding: platform/registry.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform::registry {

// The deepest key below a root, in levels; a deeper path is refused wherever it comes from.
inline constexpr size_t kMaxKeyDepth = 512;

// Splits a key path at "\" (one trailing "\" ignored; "" gives no component). 0, or 87 for an
// empty component or a bad key name.
int SplitKeyPath(std::wstring_view path, std::vector<std::wstring>& out);

// The number of components SplitKeyPath would give, counted without splitting.
size_t KeyPathDepth(std::wstring_view path);

// A key name: 1..255 characters, each a Unicode scalar value of U+0020 or above, no "\".
bool IsValidKeyName(std::wstring_view name);

// A value name: up to 16383 characters, each a Unicode scalar value of U+0020 or above.
bool IsValidValueName(std::wstring_view name);

}  // namespace platform::registry
