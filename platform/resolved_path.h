// A path with every link and "." or ".." resolved.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The absolute path `path` resolves to (links followed, no trailing "/"), or "" when some part
// of it is missing or cannot be read.
std::wstring ResolvedPath(std::wstring_view path);

}  // namespace platform
