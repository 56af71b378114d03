// The administrator's launcher settings (values of the launcher key in the machine hive), the
// runtimes installation folder, the secure-launch mode and the two per-user storage folders.
// Every reader chooses the launcher key afresh and never writes.
#pragma once

#include <cstdint>

#include "foundation/launcher_key.h"
#include "foundation/wide_string.h"

class LauncherContext;

// The named DWORD setting (name in UTF-8), read as the registry store's GetDword does (a text
// is a hexadecimal number: "10" is 16); `defaultValue` when absent or unreadable.
std::uint32_t ReadLauncherDword(const char* name, std::uint32_t defaultValue);
// The same for the setting whose name is string-table entry `id`.
std::uint32_t ReadLauncherDword(unsigned id, std::uint32_t defaultValue);

// The runtimes installation folder with a trailing "/": the runtimes key's INSTALLDIR trimmed
// of blanks, else (absent or blank) %ProgramFiles%/Halcyra/QORRuntime, expanded through
// g_SystemProperties.
void GetRuntimesInstallDir(CWString& out);

// installDir = `path` with a trailing "/".
void SetInstallDir(LauncherContext& context, const CWString& path);

// secureLaunchMode from SecureLaunchFolderOnly: "Force" 3, "DefaultSecure" 2 (whole text,
// any case), anything else or nothing 1.
void LoadSecureLaunchMode(LauncherContext& context);

// configStorageFolder: the trimmed ConfigStorageFolder (absent or blank: the profile folder)
// with a trailing "/", then ".qorc-webcache/".
void LoadConfigStorageFolder(LauncherContext& context);

// binaryStorageFolder: the trimmed BinaryStorageFolder (absent or blank: the profile folder
// followed by ".qorc-webcache"), with a trailing "/".
void LoadBinaryStorageFolder(LauncherContext& context);
