// Whether a folder the launcher reads programs and settings from is the running user's alone.
#pragma once

#include <string_view>

namespace platform {

// The code FolderTrustProblem gives a folder that another user could change.
inline constexpr int kFolderNotTrusted = 1307;

// Opens the folder `path` names (links followed) and looks at the folder itself: 0 when it is
// owned by the running user or by root and not writable by its group or others;
// kFolderNotTrusted when it is not; else the error code of the opening (2 or 3 missing, 5 no
// access ...).
int FolderTrustProblem(std::wstring_view path);

}  // namespace platform
