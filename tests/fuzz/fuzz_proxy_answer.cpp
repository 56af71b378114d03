// Invariants of system proxy answers: libproxy's list mapped, discovery on a fake session, bypass
// patterns and the masking of the answer, on any bytes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/url_splitting.h"
#include "foundation/wide_string.h"
#include "platform/system_proxy.h"
#include "server/credential_masking.h"
#include "server/system_proxy_detection.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

using platform::ProxyAccess;
using platform::ProxyLookup;

// A session answering with the fuzzed settings and libproxy list.
class FuzzedSource : public platform::SystemProxySource {
 public:
  FuzzedSource(const platform::UserProxySettings* settings, const char* const* answer, bool abandon)
      : settings_(settings), answer_(answer), abandon_(abandon) {}
  bool ReadUserSettings(platform::UserProxySettings& settings) override {
    if (settings_ == nullptr) return false;
    settings = *settings_;
    return true;
  }
  ProxyLookup ProxyForUrl(const std::wstring&, const std::wstring&, std::string& proxies) override {
    if (abandon_) {
      proxies = "too slow";
      return ProxyLookup::Abandoned;
    }
    return platform::MapLibproxyAnswer(answer_, proxies);
  }

 private:
  const platform::UserProxySettings* settings_;
  const char* const* answer_;
  bool abandon_;
};

std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> fields;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    fields.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return fields;
}

// Masking only turns characters into "*", and leaves no password ParseUrl finds in a URL with a
// scheme.
void CheckMasked(const LauncherContext& context, const std::string& answer) {
  const CWString text(Utf8ToWide(answer));
  const CWString masked = MaskCredentials(context, text, true);
  FUZZ_CHECK(masked.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i) FUZZ_CHECK(masked[i] == text[i] || masked[i] == L'*');
  for (const wchar_t c : text) {
    if (static_cast<std::uint32_t>(c) <= 0x20u || c == 0x7F) return;
  }
  // Without a scheme, free-text masking needs a host after the "@", as the URL targets assume.
  const UrlParts parts = ParseUrl(answer);
  if (parts.scheme.empty() || parts.password.empty()) return;
  FUZZ_CHECK(ParseUrl(WideToUtf8(masked)).password.find_first_not_of(L'*') == CWString::npos);
}

void CheckPattern(const std::string& pattern, const std::string& host) {
  const int match = MatchBypassPattern(pattern, host);
  FUZZ_CHECK(match == 0 || match == 1);
  FUZZ_CHECK(MatchBypassPattern("*", host) == 1);
  if (host.size() <= 127 && host.find_first_of(" \t*?") == std::string::npos) {
    FUZZ_CHECK(MatchBypassPattern(host, host) == 1);
  }
}

}  // namespace

void FuzzProxyAnswer(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // The first byte: whether the settings can be read, whether libproxy answers at all and
  // whether the lookup is abandoned; then lines: the URL, the PAC address, the static proxy, the
  // bypass list, libproxy's list.
  const std::uint8_t flags = data[0];
  const std::vector<std::string> fields =
      Fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  platform::UserProxySettings settings;
  settings.autoConfigUrl = Utf8ToWide(field(1));
  settings.staticProxy = Utf8ToWide(field(2));
  settings.bypass = Utf8ToWide(field(3));
  std::vector<const char*> answer;
  for (size_t i = 4; i < fields.size(); ++i) answer.push_back(fields[i].c_str());
  answer.push_back(nullptr);

  std::string mapped;
  const ProxyLookup lookup =
      platform::MapLibproxyAnswer((flags & 2) != 0 ? nullptr : answer.data(), mapped);
  FUZZ_CHECK(lookup == ProxyLookup::Found || mapped.empty());
  FUZZ_CHECK((lookup == ProxyLookup::Failed) == ((flags & 2) != 0));

  std::string result;
  std::string why;
  const bool abandon = (flags & 4) != 0;
  const int found = DetectSystemProxy(
      field(0), result,
      [&](std::wstring_view, ProxyAccess) {
        return std::make_unique<FuzzedSource>((flags & 1) != 0 ? nullptr : &settings,
                                              (flags & 2) != 0 ? nullptr : answer.data(), abandon);
      },
      &why);
  FUZZ_CHECK(found == 0 || found == 1);
  FUZZ_CHECK(result.size() <= kMaxSystemProxyAnswer);
  if (found == 0) FUZZ_CHECK(result.empty());
  // An abandoned lookup is no proxy, whatever the settings hold.
  FUZZ_CHECK(abandon == (why == "too slow"));
  if (abandon) FUZZ_CHECK(found == 0);

  LauncherContext context;
  CheckMasked(context, result);
  CheckMasked(context, field(0));
  CheckPattern(field(3), field(0));
}
