// The launcher key in the machine hive, where the administrator's launcher settings live.
#pragma once

#include "foundation/reg_storage.h"
#include "foundation/wide_string.h"

// The launcher key's store, read-only: the 64-bit key when its parent exists in the 64-bit
// view (even without the key itself), else the legacy key in the 32-bit view.
RegStorage OpenLauncherKey();

// The named text setting (a number as its decimal text) into `out`; its length (0 and empty
// when absent or unreadable).
int ReadLauncherString(const char* name, CWString& out);
