// The administrator's launcher settings, the runtimes installation folder, the secure-launch
// mode and the two per-user storage folders.
//
// Until the settings store lands these read nothing stored: every reader gives its default.
#pragma once

#include <cstdint>

#include "foundation/wide_string.h"

class LauncherContext;

// The named DWORD setting (name: UTF-8 or a string-table id), or `defaultValue`.
std::uint32_t ReadLauncherDword(const char* name, std::uint32_t defaultValue);

// The named text setting into `out`; returns its length (0 and empty when absent).
int ReadLauncherString(const char* name, CWString& out);

// The runtimes installation folder, with a trailing separator.
void GetRuntimesInstallDir(CWString& out);

// secureLaunchMode from SecureLaunchFolderOnly (1 off, 2 default-secure, 3 forced).
void LoadSecureLaunchMode(LauncherContext& context);

// configStorageFolder: the setting or the profile folder, then ".qorc-webcache/".
void LoadConfigStorageFolder(LauncherContext& context);

// binaryStorageFolder: the setting, or the profile folder + ".qorc-webcache"; then "/".
void LoadBinaryStorageFolder(LauncherContext& context);
