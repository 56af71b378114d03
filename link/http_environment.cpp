// Saving and clearing of the variables the HTTP library would read.
#include "link/http_environment.h"

#include "foundation/environment_helpers.h"

namespace {

// Names are exact: the library reads the lower-case proxy names too (http_proxy only in that
// case).
constexpr const wchar_t* kHttpVariables[] = {
    L"HTTP_PROXY",    L"HTTPS_PROXY", L"ALL_PROXY", L"NO_PROXY", L"CURL_SSL_BACKEND",
    L"SSLKEYLOGFILE", L"SSL_DIR",     L"NTLMUSER",  L"LOGNAME",  L"http_proxy",
    L"https_proxy",   L"all_proxy",   L"no_proxy",
};

}  // namespace

void SaveAndClearHttpEnvironment() {
  for (const wchar_t* name : kHttpVariables) {
    const CWString value = GetEnvString(name);
    if (value.empty()) continue;
    SetEnvString(CWString(name) + L"_QORSAVED", value);
    SetEnvString(name, CWString());
  }
}
