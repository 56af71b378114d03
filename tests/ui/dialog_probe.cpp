// A child program for the console dialog tests: shows the proxy or server credentials dialog
// ("proxy" or "server", then an optional known user name) on a fresh context; the form goes
// where the console back end puts it, the result and the stored values to standard output.
#include <cstring>
#include <string>

#include "context/launcher_context.h"
#include "platform/console.h"
#include "platform/text.h"
#include "ui/credentials_dialog.h"

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  LauncherContext& context = GetLauncherContext();
  const bool proxy = std::strcmp(argv[1], "proxy") == 0;
  if (argc > 2) (proxy ? context.proxyUser : context.userName) = platform::DecodeUtf8(argv[2]);
  const int result = ShowCredentialsDialog(nullptr, proxy);
  using platform::EncodeUtf8;
  std::string report = "\nresult " + std::to_string(result) + " ";
  if (proxy) {
    report += EncodeUtf8(context.proxyUser) + " " + EncodeUtf8(context.proxyPassword);
  } else {
    report += EncodeUtf8(context.userName) + " " + EncodeUtf8(context.password) + " " +
              EncodeUtf8(context.apiKey) + (context.basicAuth ? " basic" : "") +
              (context.kerberosAuth ? " kerberos" : "") +
              (context.noInitialAuth ? " noinitial" : "");
  }
  platform::WriteStdout(report + "\n");
  platform::FlushConsole();
  return result;
}
