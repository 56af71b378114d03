// Resolved paths through realpath.
#include "platform/resolved_path.h"

#include <stdlib.h>

#include <memory>

#include "platform/text.h"

namespace platform {

// An empty path, or one realpath fails on, gives an empty string. Otherwise the result is the
// absolute path without links, "." or "..".
std::wstring ResolvedPath(std::wstring_view path) {
  if (path.empty()) return std::wstring();
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(EncodeUtf8(path).c_str(), nullptr),
                                                        &free);
  return resolved ? DecodeUtf8(resolved.get()) : std::wstring();
}

}  // namespace platform
