// The version marker; searched for in executables, so it must stay whole in the binary.
#include "platform/build_info.h"

#include <cstring>

#include "platform/text.h"
#include "qor_version.h"

extern "C" {
extern const char qor_version_ident[];
__attribute__((used)) const char qor_version_ident[] = "QOR_VERSION_IDENT=" QOR_VERSION_TEXT;
}

namespace platform {

std::wstring BuiltInVersion() {
  const char* equals = std::strchr(qor_version_ident, '=');
  return DecodeUtf8(equals + 1);
}

}  // namespace platform
