// System proxy discovery on fake sessions: opening, the work URL, discovery, bypass, the static
// proxy; and bypass pattern matching.
#include "server/system_proxy_detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using platform::ProxyAccess;
using platform::ProxyLookup;
using platform::UserProxySettings;

// What a fake session answers, and what it was asked.
struct FakeAnswer {
  // An empty optional makes ReadUserSettings fail, as when no user settings can be read.
  std::optional<UserProxySettings> settings;
  // Lookup fails by default, so rows that leave it unset run the static-proxy path.
  ProxyLookup lookup = ProxyLookup::Failed;
  std::string proxies;
  // ProxyForUrl records these so tests can check what the detector asked.
  std::wstring askedUrl;
  std::wstring askedAutoConfig;
};

// Replays a FakeAnswer and records what was asked. It holds a reference, so the answer must
// outlive it.
class FakeSource : public platform::SystemProxySource {
 public:
  explicit FakeSource(FakeAnswer& answer) : answer_(answer) {}
  bool ReadUserSettings(UserProxySettings& settings) override {
    if (!answer_.settings) return false;
    settings = *answer_.settings;
    return true;
  }
  ProxyLookup ProxyForUrl(const std::wstring& workUrl, const std::wstring& autoConfigUrl,
                          std::string& proxies) override {
    answer_.askedUrl = workUrl;
    answer_.askedAutoConfig = autoConfigUrl;
    proxies = answer_.proxies;
    return answer_.lookup;
  }

 private:
  FakeAnswer& answer_;
};

struct Detection {
  int found;
  std::string result;
};

// The factory hands out a new FakeSource on every open, whatever agent and access mode are asked
// for.
Detection Detect(const std::string& url, FakeAnswer& answer) {
  Detection detection{};
  detection.found = DetectSystemProxy(
      url, detection.result,
      [&answer](std::wstring_view, ProxyAccess) { return std::make_unique<FakeSource>(answer); });
  return detection;
}

// Opening tries Automatic access first and Default only when that yields null. Both tries pass the
// same user agent, and detection gives 0 only when neither opens.
TEST(DetectSystemProxyTest, OpensAutomaticFirstThenDefaultWithTheUserAgent) {
  struct Case {
    const char* name;
    bool automaticOpens;
    bool defaultOpens;
    int found;
    size_t opens;
  };
  const Case cases[] = {
      {"automatic", true, true, 1, 1},
      {"fallback", false, true, 1, 2},
      {"neither", false, false, 0, 2},
  };
  for (const Case& c : cases) {
    FakeAnswer answer;
    answer.lookup = ProxyLookup::Found;
    answer.proxies = "p:1";
    std::vector<std::pair<std::wstring, ProxyAccess>> opened;
    std::string result;
    const int found = DetectSystemProxy(
        "http://h/", result,
        [&](std::wstring_view agent,
            ProxyAccess access) -> std::unique_ptr<platform::SystemProxySource> {
          opened.emplace_back(agent, access);
          const bool opens = access == ProxyAccess::Automatic ? c.automaticOpens : c.defaultOpens;
          if (!opens) return nullptr;
          return std::make_unique<FakeSource>(answer);
        });
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(result, c.found == 1 ? "http://p:1" : "") << c.name;
    ASSERT_EQ(opened.size(), c.opens) << c.name;
    for (size_t i = 0; i < opened.size(); ++i) {
      EXPECT_EQ(opened[i].first, L"Tarnwell Velantis") << c.name;
      EXPECT_EQ(opened[i].second, i == 0 ? ProxyAccess::Automatic : ProxyAccess::Default) << c.name;
    }
  }
}

// Only the first entry of a discovered list is used, with a trailing slash dropped. A bare entry
// takes the target's scheme; one with its own scheme keeps it. NoProxy and Failed give 0 here
// because no static proxy is set.
TEST(DetectSystemProxyTest, DiscoveryAnswers) {
  struct Case {
    const char* url;
    ProxyLookup lookup;
    const char* proxies;
    int found;
    const char* result;
  };
  const Case cases[] = {
      {"https://server:8443/launch?x=1", ProxyLookup::Found, "proxy:8080", 1, "https://proxy:8080"},
      {"http://server/", ProxyLookup::Found, "http://proxy:8080/;http://backup:8080", 1,
       "http://proxy:8080"},
      {"http://server/", ProxyLookup::Found, "socks5://s:1080;direct://", 1, "socks5://s:1080"},
      {"http://server/", ProxyLookup::Found, "direct://;http://p:1", 1, "direct://"},
      // A target without "://" keeps a bare answer bare.
      {"server:8080", ProxyLookup::Found, "proxy:3128", 1, "proxy:3128"},
      {"http://server/", ProxyLookup::NoProxy, "", 0, ""},
      {"http://server/", ProxyLookup::Failed, "", 0, ""},
  };
  for (const Case& c : cases) {
    FakeAnswer answer;
    answer.lookup = c.lookup;
    answer.proxies = c.proxies;
    const Detection detection = Detect(c.url, answer);
    EXPECT_EQ(detection.found, c.found) << c.url << " " << c.proxies;
    EXPECT_EQ(detection.result, c.result) << c.url << " " << c.proxies;
  }
}

// The URL asked about is cut at the first "/", "?", "&" or "#" after the scheme, leaving scheme,
// host and port. A target without "://" is passed whole. The user's auto-config URL is passed
// along unchanged.
TEST(DetectSystemProxyTest, WorkUrlIsSchemeHostAndPortAndCarriesTheAutoConfigUrl) {
  const struct {
    const char* url;
    const wchar_t* work;
  } cases[] = {
      {"https://h:8443/a/b?c=1#f", L"https://h:8443"},
      {"http://h?q=/x", L"http://h"},
      {"http://h&x#y", L"http://h"},
      {"http://h#y/z", L"http://h"},
      {"no-scheme/path", L"no-scheme/path"},
  };
  for (const auto& c : cases) {
    FakeAnswer answer;
    // The three settings fields are the auto-config URL, the static proxy and the bypass list, in
    // the order the later tests fill them.
    answer.settings = UserProxySettings{L"http://wpad/proxy.pac", L"", L""};
    Detect(c.url, answer);
    EXPECT_EQ(answer.askedUrl, c.work) << c.url;
    EXPECT_EQ(answer.askedAutoConfig, L"http://wpad/proxy.pac") << c.url;
  }
}

// After a failed lookup the static proxy is used. A plain value is returned as is, with no scheme
// added. A list of scheme=proxy entries is searched by whole scheme name in any case, and the hit
// gets the target's scheme, trailing slash dropped. Bypass patterns are checked only after Failed;
// with NoProxy the static proxy is returned even for a bypassed host.
TEST(DetectSystemProxyTest, StaticProxyAndBypassAfterDiscovery) {
  struct Case {
    const char* name;
    const char* url;
    ProxyLookup lookup;
    const wchar_t* staticProxy;
    const wchar_t* bypass;
    int found;
    const char* result;
  };
  const Case cases[] = {
      {"plain static keeps no scheme", "https://h/", ProxyLookup::Failed, L"proxy:3128", L"", 1,
       "proxy:3128"},
      {"per scheme", "https://h/", ProxyLookup::Failed, L"http=p1:80;https=p2:443/", L"", 1,
       "https://p2:443"},
      // The entry is chosen by its whole name: "https" is not taken for http.
      {"exact scheme name", "http://h/", ProxyLookup::Failed, L"https=p2:443;http=p1:80", L"", 1,
       "http://p1:80"},
      {"scheme name any case", "HTTP://h/", ProxyLookup::Failed, L"Http=p1:80", L"", 1,
       "HTTP://p1:80"},
      {"no entry for the scheme", "ftp://h/", ProxyLookup::Failed, L"http=p1:80", L"", 0, ""},
      {"no static proxy", "http://h/", ProxyLookup::Failed, L"", L"", 0, ""},
      {"target without colon", "h", ProxyLookup::Failed, L"proxy:3128", L"", 0, ""},
      {"bypassed after failed discovery", "http://a.corp:8443/x", ProxyLookup::Failed,
       L"proxy:3128", L"x;*.corp", 0, ""},
      {"bypass only after failure", "http://a.corp/", ProxyLookup::NoProxy, L"proxy:3128",
       L"*.corp", 1, "proxy:3128"},
      {"bypass not matching", "http://b.org/", ProxyLookup::Failed, L"proxy:3128", L"*.corp", 1,
       "proxy:3128"},
  };
  for (const Case& c : cases) {
    FakeAnswer answer;
    answer.lookup = c.lookup;
    answer.settings = UserProxySettings{L"", c.staticProxy, c.bypass};
    const Detection detection = Detect(c.url, answer);
    EXPECT_EQ(detection.found, c.found) << c.name;
    EXPECT_EQ(detection.result, c.result) << c.name;
  }
}

// The URL passed on is capped at 1023 characters. Discovered text is cut at 255 bytes before its
// scheme is added.
TEST(DetectSystemProxyTest, OverLongTextsAreCutNotOverflowed) {
  FakeAnswer answer;
  answer.lookup = ProxyLookup::Found;
  answer.proxies = "p:1" + std::string(5000, '9');
  const Detection found = Detect("http://" + std::string(5000, 'h') + "/x", answer);
  EXPECT_EQ(found.found, 1);
  // The discovered text is cut at 255 bytes before the scheme is put in front.
  EXPECT_EQ(found.result, "http://" + answer.proxies.substr(0, 255));
  EXPECT_EQ(answer.askedUrl.size(), 1023u);

  FakeAnswer statics;
  statics.settings = UserProxySettings{L"", std::wstring(3000, L's') + L":1", L""};
  const Detection cut = Detect("http://h/", statics);
  EXPECT_EQ(cut.found, 1);
  // The static proxy is cut at 255 bytes as well, losing its ":1" here.
  EXPECT_EQ(cut.result, std::string(255, 's'));
}

// Matching is case-sensitive and covers the whole host: "*" spans any run, including none, and "?"
// matches one character. Blanks and tabs in the pattern are skipped. "*.corp" still accepts a
// trailing port while plain "intranet" does not, and an empty pattern matches only an empty host.
TEST(MatchBypassPatternTest, Wildcards) {
  struct Case {
    const char* pattern;
    const char* host;
    int match;
  };
  const Case cases[] = {
      {"*.corp", "a.corp", 1},
      {"*.corp", "a.corp:8443", 1},
      {"*.corp", "a.corpx", 0},
      {"intranet", "intranet", 1},
      {"intranet", "intranet:8080", 0},
      {"Intranet", "intranet", 0},
      {"intra", "intranet", 0},
      {"intranet", "intra", 0},
      {"in?ranet", "intranet", 1},
      {"10.0.*", "10.0.3.4:80", 1},
      {"*", "anything", 1},
      {"a*b*c", "axxbyyc", 1},
      {"a*b*c", "axxbyy", 0},
      {" *.co rp\t", "a.corp", 1},
      {"", "", 1},
      {"", "h", 0},
      {"h**", "h", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchBypassPattern(c.pattern, c.host), c.match) << c.pattern << " / " << c.host;
  }
}

}  // namespace
