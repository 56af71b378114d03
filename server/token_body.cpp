// Token body from the configured or built-in prefix.
#include "server/token_body.h"

#include "foundation/launcher_key.h"
#include "qor_token_prefix.h"

CWString MakeTokenBody(const CWString& identity) {
  CWString prefix;
  if (ReadLauncherString("QORTokenPrefix", prefix) < 1) prefix = CWString(kTokenPrefixBuildDefault);
  CWString body;
  body.reserve(identity.size() + prefix.size());
  body.append(prefix).append(identity);
  return body;
}
