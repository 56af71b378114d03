// The system proxy through libproxy (the desktop's settings, the proxy variables the launcher
// saved away, PAC scripts), each lookup in a helper process.
#include "platform/system_proxy.h"

#include <optional>

#include "platform/linux/system_proxy_answer_file.h"
#include "platform/linux/system_proxy_helper.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {
namespace {

// User settings are never readable here. Every lookup goes to the helper process, and the second
// argument is not used.
class LibproxySource : public SystemProxySource {
 public:
  bool ReadUserSettings(UserProxySettings&) override { return false; }

  ProxyLookup ProxyForUrl(const std::wstring& workUrl, const std::wstring&,
                          std::string& proxies) override {
    return LookUpInHelper(EncodeUtf8(workUrl), proxies);
  }
};

}  // namespace

ProxyLookup MapLibproxyAnswer(const char* const* answer, std::string& proxies) {
  proxies.clear();
  if (answer == nullptr) return ProxyLookup::Failed;
  if (answer[0] == nullptr || std::string_view(answer[0]) == "direct://") {
    return ProxyLookup::NoProxy;
  }
  constexpr std::string_view kSocks = "socks://";
  for (size_t i = 0; answer[i] != nullptr; ++i) {
    std::string_view entry = answer[i];
    if (i != 0) proxies += ';';
    if (entry.starts_with(kSocks)) {
      proxies += "socks5://";
      entry.remove_prefix(kSocks.size());
    }
    proxies += entry;
  }
  return ProxyLookup::Found;
}

std::unique_ptr<SystemProxySource> OpenSystemProxy(std::wstring_view, ProxyAccess access) {
  // The hook's value is the answer file's path, and a failing open returns null. The first
  // argument is not used either way.
  if (const std::optional<std::wstring> answerFile = TestHook(L"SYSTEM_PROXY")) {
    return OpenAnswerFile(*answerFile, access);
  }
  return std::make_unique<LibproxySource>();
}

}  // namespace platform
