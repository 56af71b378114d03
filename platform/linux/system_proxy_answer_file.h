// A system proxy answered from a file of key=value lines, standing in for libproxy in tests.
#pragma once

#include <memory>
#include <string>

#include "platform/system_proxy.h"

namespace platform {

// The source the file at `path` describes for `access`: key "open" ok, fallback (the
// automatic open fails) or fail; "discovery" fail, none or the proxy text (absent: fail);
// "autoconfig", "static", "bypass" the user's settings (none of them: unreadable). Null when
// the open fails or the file cannot be read.
std::unique_ptr<SystemProxySource> OpenAnswerFile(const std::wstring& path, ProxyAccess access);

}  // namespace platform
