// Paths that arrive from a manifest or a package, accepted only when they stay inside their folder.
#pragma once

#include <string>
#include <string_view>

// Turns every "\" of `path` into "/"; then true only when the path is not empty, begins with
// neither "/" nor a drive (a letter and ":"), and each "/"-separated component is non-empty and
// neither "." nor "..".
bool MakeContainedRelativePath(std::wstring& path);

// True when `name` is one non-empty file name: no "/" or "\", no control character (below
// U+0020, or U+007F), and neither "." nor "..".
bool IsPlainFileName(std::wstring_view name);
