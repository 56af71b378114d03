// The launcher package's download into the storage folder, and the folders it needs.
#pragma once

class LauncherContext;

// Downloads the required launcher package zip into the storage folder: the HTTP library's
// result (0 success). Storage folders that cannot be made end the run with 2; the launcher
// cache folder is not made here: it appears only when its package is unpacked whole
// (UnzipLauncherPackage), so a failed download leaves no folder a later run would take for it. A
// failure is logged when verbose, shown on standard error unless in command-line mode (URLs
// masked), and with `exitOnFailure` ends the run with that result.
int DownloadLauncherPackage(LauncherContext& context, bool exitOnFailure);
