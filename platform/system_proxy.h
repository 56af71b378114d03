// The system's proxy settings for a URL: the desktop, the proxy variables and PAC scripts
// (libproxy on Linux), or in a test-hook build the answer file QOR_TEST_SYSTEM_PROXY names.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// How a source is opened: the automatic proxy first, the default proxy as the fallback.
enum class ProxyAccess { Automatic, Default };

// What a lookup found. Abandoned: it gave no answer in time or within its memory.
enum class ProxyLookup { Failed, NoProxy, Found, Abandoned };

// A lookup through libproxy (PAC scripts, discovery) ends by this deadline and within this
// resident memory, or is abandoned.
inline constexpr int kSystemProxyDeadlineSeconds = 30;
inline constexpr size_t kSystemProxyMemoryBytes = size_t{256} << 20;

// The user's own proxy settings; an empty text is absent.
struct UserProxySettings {
  std::wstring autoConfigUrl;
  std::wstring staticProxy;
  std::wstring bypass;
};

// One open session with the system's proxy settings.
class SystemProxySource {
 public:
  virtual ~SystemProxySource() = default;
  // The user's settings; false when they cannot be read (libproxy has none to read).
  virtual bool ReadUserSettings(UserProxySettings& settings) = 0;
  // The proxies for `workUrl` (scheme://host[:port]), a ";"-separated list in `proxies` when
  // Found, why in `proxies` when Abandoned; `autoConfigUrl` names a PAC script when not empty
  // (Linux takes it from the desktop or the variables instead).
  virtual ProxyLookup ProxyForUrl(const std::wstring& workUrl, const std::wstring& autoConfigUrl,
                                  std::string& proxies) = 0;
};

// A session, or null when none can be had. Linux ignores `userAgent`: libproxy fetches PAC
// scripts without one.
std::unique_ptr<SystemProxySource> OpenSystemProxy(std::wstring_view userAgent, ProxyAccess access);

// Every program that may look up the system proxy calls this first in main: when started as
// the lookup's helper it answers and ends there, else it returns at once. The helper asks
// `foreignModule` (when set) at its start, once libproxy's modules are loaded and after the
// lookup: a module it names ends the helper without an answer, and its caller hands the name to
// the module guard's foreignInHelper (platform/loaded_modules.h). Every library the helper loads
// later goes to `trustedLoad` (when set) before it is mapped (platform/load_guard.h): one it
// refuses ends the helper the same way.
void RunSystemProxyHelperIfAsked(int argc, char** argv, std::wstring (*foreignModule)() = nullptr,
                                 bool (*trustedLoad)(const std::wstring& path) = nullptr);

// libproxy's NULL-terminated answer as a lookup: null Failed; a first entry "direct://"
// NoProxy; else Found with the entries joined by ";", each "socks://" written "socks5://"
// (libproxy means SOCKS5 first).
ProxyLookup MapLibproxyAnswer(const char* const* answer, std::string& proxies);

}  // namespace platform
