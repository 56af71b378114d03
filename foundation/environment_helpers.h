// Helpers over the process environment that several subsystems share.
#pragma once

#include "foundation/wide_string.h"

// "%USERPROFILE%" expanded (unset, it falls back to $HOME), with a trailing "/" when not empty.
CWString GetUserProfileFolder();
