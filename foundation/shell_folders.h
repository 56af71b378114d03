// The registry's Explorer "Shell Folders" values, read when a special folder's own path is
// refused.
#pragma once

#include "foundation/wide_string.h"

// Reads the value `name` of Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders
// (read-only, under HKLM when `machineHive`, else HKCU) into `out`: a text as stored (not
// expanded), a DWORD as signed decimal, any other type as "". 0, or the error code (2 missing,
// 13 a DWORD not of 4 bytes) with `out` empty.
int ReadShellFolderValue(bool machineHive, const CWString& name, CWString& out);
