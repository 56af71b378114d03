// The launcher package's download into the storage folder, and the folders it needs.
#pragma once

class LauncherContext;

// Makes sure the storage folders and the required version's launcher cache folder exist (an
// existing file of that name counts); ends the run with 2 when they cannot be made. 0.
int EnsureUpdateStorage(LauncherContext& context);

// Downloads the required launcher package zip into the storage folder: the HTTP library's
// result (0 success). A failure is logged when verbose, shown on standard error unless in
// command-line mode (URLs masked), and with `exitOnFailure` ends the run with that result.
int DownloadLauncherPackage(LauncherContext& context, bool exitOnFailure);
