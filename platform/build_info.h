// The launcher's built-in version, kept as a marker text that survives in the executable.
#pragma once

#include <string>

namespace platform {

// The version text after "QOR_VERSION_IDENT=" in the built-in marker.
std::wstring BuiltInVersion();

}  // namespace platform
