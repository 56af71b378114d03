// Helpers over the process environment that several subsystems share: variables as wide text
// and the user's profile folder.
#pragma once

#include "foundation/wide_string.h"

// The value of exactly that variable; "" when unset, set empty, or the name is refused.
CWString GetEnvString(CWString name);

// Sets the variable for this process and the processes it starts; an empty value removes it.
// A refused name (empty, holding "=" or NUL) changes nothing.
void SetEnvString(CWString name, CWString value);

// "%USERPROFILE%" expanded (unset, it falls back to $HOME) with exactly one trailing "/";
// the root stays "/", and an unexpandable reference stays as text with the "/" added.
CWString GetUserProfileFolder();
