// What the required launcher version says about the server: supported, or legacy.
#pragma once

class LauncherContext;

// True without a required version, or when it is at least minimumServerVersion (parts in order).
bool IsServerVersionSupported(const LauncherContext& context);

// True without a required version, or when each part is at most legacyServerVersion's part.
bool IsServerVersionLegacy(const LauncherContext& context);
