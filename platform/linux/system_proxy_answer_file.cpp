// The test answer for the system proxy: a file read once at open.
#include "platform/linux/system_proxy_answer_file.h"

#include <map>

#include "platform/input_file.h"
#include "platform/text.h"

namespace platform {
namespace {

// At most this many bytes of the answer file are read, and lines past them are never seen.
constexpr size_t kMaxAnswerBytes = 64 * 1024;

class AnswerFileSource : public SystemProxySource {
 public:
  explicit AnswerFileSource(std::map<std::string, std::string> values)
      : values_(std::move(values)) {}

  bool ReadUserSettings(UserProxySettings& settings) override {
    // A key that is present but empty still makes the settings readable. The keys that are absent
    // become empty strings.
    const bool any =
        values_.contains("autoconfig") || values_.contains("static") || values_.contains("bypass");
    if (!any) return false;
    settings.autoConfigUrl = DecodeUtf8(Value("autoconfig"));
    settings.staticProxy = DecodeUtf8(Value("static"));
    settings.bypass = DecodeUtf8(Value("bypass"));
    return true;
  }

  ProxyLookup ProxyForUrl(const std::wstring&, const std::wstring&, std::string& proxies) override {
    // An absent key and an empty value are alike here, both Failed. Any text other than "fail" or
    // "none" is handed back unchanged as the proxy list.
    const std::string discovery = Value("discovery");
    if (discovery.empty() || discovery == "fail") return ProxyLookup::Failed;
    if (discovery == "none") return ProxyLookup::NoProxy;
    proxies = discovery;
    return ProxyLookup::Found;
  }

 private:
  // An absent key gives an empty string, so callers cannot tell it from an empty value.
  std::string Value(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }

  std::map<std::string, std::string> values_;
};

// Each "key=value" line; lines without "=" are ignored, a trailing CR dropped.
std::map<std::string, std::string> ParseLines(const std::string& text) {
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return values;
}

}  // namespace

std::unique_ptr<SystemProxySource> OpenAnswerFile(const std::wstring& path, ProxyAccess access) {
  InputFile file;
  if (file.Open(path) != 0) return nullptr;
  std::string text(kMaxAnswerBytes, '\0');
  size_t got = 0;
  if (file.Read(std::as_writable_bytes(std::span(text)), got) != 0) return nullptr;
  text.resize(got);
  std::map<std::string, std::string> values = ParseLines(text);
  // An absent "open" reads as empty and counts as ok. Indexing adds an empty entry under "open",
  // which no lookup reads.
  const std::string open = values["open"];
  // "fallback" refuses only the Automatic access. Every other value, an unknown word among them,
  // yields a source.
  if (open == "fail" || (open == "fallback" && access == ProxyAccess::Automatic)) return nullptr;
  return std::make_unique<AnswerFileSource>(std::move(values));
}

}  // namespace platform
