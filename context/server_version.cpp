// The server-version questions over the context's versions.
#include "context/server_version.h"

#include "context/launcher_context.h"

bool IsServerVersionSupported(const LauncherContext& context) {
  const VersionNumber& required = context.requiredLauncherVersion;
  // An empty required version always passes. With minimum 12.0.2, a required 12.0.1 is unsupported
  // and 12.0.5 is supported.
  return required.IsEmpty() || !(required < context.minimumServerVersion);
}

bool IsServerVersionLegacy(const LauncherContext& context) {
  const VersionNumber& required = context.requiredLauncherVersion;
  const VersionNumber& legacy = context.legacyServerVersion;
  // The parts are compared one by one, not in version order. For example, 12.0.2.9000 is not
  // legacy against 12.0.3.6798, because 9000 exceeds 6798.
  return required.IsEmpty() ||
         (required.major <= legacy.major && required.minor <= legacy.minor &&
          required.build <= legacy.build && required.revision <= legacy.revision);
}
