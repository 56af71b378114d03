// Saving and clearing of the variables the HTTP library would read.
#include "link/http_environment.h"

#include <optional>
#include <string>

#include "platform/environment.h"

namespace {

// Names are exact: the library reads the lower-case proxy names too (http_proxy only in that
// case).
constexpr const char* kHttpVariables[] = {
    "HTTP_PROXY",    "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "CURL_SSL_BACKEND",
    "SSLKEYLOGFILE", "SSL_DIR",     "NTLMUSER",  "LOGNAME",  "http_proxy",
    "https_proxy",   "all_proxy",   "no_proxy",
};

}  // namespace

void SaveAndClearHttpEnvironment() {
  // The bytes are saved as they are: a value that is not UTF-8 must come back unchanged.
  for (const char* name : kHttpVariables) {
    const std::optional<std::string> value = platform::GetEnv(name);
    if (!value || value->empty()) continue;
    platform::SetEnv(std::string(name) + "_QORSAVED", *value);
    platform::SetEnv(name, "");
  }
}
