// TLS library start-up with its configuration name and the key-log file.
#include "server/tls_backend.h"

#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Open for the whole run once opened: later clearing of the environment does not close it.
std::FILE* g_keyLogFile = nullptr;

}  // namespace

int InitTlsBackend() {
  OPENSSL_INIT_SETTINGS* settings = OPENSSL_INIT_new();
  if (settings != nullptr) {
    OPENSSL_INIT_set_config_appname(settings, "velantis");
  }
  OPENSSL_init_ssl(OPENSSL_INIT_ENGINE_ALL_BUILTIN | OPENSSL_INIT_LOAD_CONFIG, settings);
  OPENSSL_INIT_free(settings);

  const char* keyLogName = std::getenv("SSLKEYLOGFILE");
  if (g_keyLogFile == nullptr && keyLogName != nullptr) {
    g_keyLogFile = std::fopen(keyLogName, "a");
    if (g_keyLogFile != nullptr && std::setvbuf(g_keyLogFile, nullptr, _IONBF, 0) != 0) {
      std::fclose(g_keyLogFile);
      g_keyLogFile = nullptr;
    }
  }
  return 1;
}
