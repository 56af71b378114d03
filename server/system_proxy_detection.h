// The system's proxy for a URL: automatic discovery (WPAD, PAC), then the static proxy with
// its bypass list, as one proxy address or none.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system_proxy.h"

// Opens a system proxy session for a user agent and access type; null when none can be had.
using SystemProxyOpener = std::function<std::unique_ptr<platform::SystemProxySource>(
    std::wstring_view userAgent, platform::ProxyAccess access)>;

// The largest answer DetectSystemProxy gives, in bytes.
inline constexpr size_t kMaxSystemProxyAnswer = 1023;

// 1 with the proxy ("scheme://host:port" or "host:port", at most 1023 bytes) in `result` when
// the system names one for the UTF-8 `url`, else 0 with `result` empty. A lookup abandoned
// (no answer in time or within its memory) counts as no proxy; `why`, when given, then says
// why, and is empty otherwise.
int DetectSystemProxy(const std::string& url, std::string& result, std::string* why = nullptr);

// The same with the sessions `open` gives.
int DetectSystemProxy(const std::string& url, std::string& result, const SystemProxyOpener& open,
                      std::string* why = nullptr);

// 1 when `host` (with an optional ":port") matches the bypass entry `pattern` ("*" any run,
// "?" any one character, letter case significant, blanks and tabs ignored), else 0.
int MatchBypassPattern(const std::string& pattern, const std::string& host);
