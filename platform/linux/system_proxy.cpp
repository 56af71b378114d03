// The system proxy through libproxy: the desktop's settings, the proxy variables the launcher
// saved away, and PAC scripts.
#include "platform/system_proxy.h"

#include <proxy.h>
#include <stdlib.h>

#include <array>
#include <optional>

#include "platform/linux/system_proxy_answer_file.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr std::array<const char*, 6> kProxyVariables = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY",
};

std::optional<std::string> Read(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void Put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

// For its lifetime the proxy variables hold the copies the launcher saved before clearing
// them, so that libproxy honours them while no transfer or child ever sees them.
class SavedProxyVariables {
 public:
  SavedProxyVariables() {
    for (size_t i = 0; i < kProxyVariables.size(); ++i) {
      const std::string name = kProxyVariables[i];
      before_[i] = Read(name);
      Put(name, Read(name + "_QORSAVED"));
    }
  }
  ~SavedProxyVariables() {
    for (size_t i = 0; i < kProxyVariables.size(); ++i) Put(kProxyVariables[i], before_[i]);
  }
  SavedProxyVariables(const SavedProxyVariables&) = delete;
  SavedProxyVariables& operator=(const SavedProxyVariables&) = delete;

 private:
  std::array<std::optional<std::string>, kProxyVariables.size()> before_;
};

class LibproxySource : public SystemProxySource {
 public:
  explicit LibproxySource(pxProxyFactory* factory) : factory_(factory) {}

  bool ReadUserSettings(UserProxySettings&) override { return false; }

  ProxyLookup ProxyForUrl(const std::wstring& workUrl, const std::wstring&,
                          std::string& proxies) override {
    const SavedProxyVariables saved;
    char** answer = px_proxy_factory_get_proxies(factory_, EncodeUtf8(workUrl).c_str());
    const ProxyLookup lookup = MapLibproxyAnswer(answer, proxies);
    if (answer != nullptr) px_proxy_factory_free_proxies(answer);
    return lookup;
  }

 private:
  pxProxyFactory* factory_;  // the process's one factory, never freed
};

// Freeing a factory unloads libproxy's PAC engine while the engine's threads may still run,
// so one factory serves the whole process and is never freed.
pxProxyFactory* ProcessFactory() {
  static pxProxyFactory* const factory = px_proxy_factory_new();
  return factory;
}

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
  if (const std::optional<std::wstring> answerFile = TestHook(L"SYSTEM_PROXY")) {
    return OpenAnswerFile(*answerFile, access);
  }
  pxProxyFactory* factory = ProcessFactory();
  if (factory == nullptr) return nullptr;
  return std::make_unique<LibproxySource>(factory);
}

}  // namespace platform
