// The registry's Explorer "Shell Folders" values, read when a special folder's own path is
// refused.
#pragma once

#include "foundation/wide_string.h"

// Reads the value `name` of Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders
// (read-only, under HKLM when `machineHive`, else HKCU) into `out`. 0, or the error code with
// `out` empty. Until the registry store lands no store holds that key: always 2.
int ReadShellFolderValue(bool machineHive, const CWString& name, CWString& out);
