// Free names in a folder for files moved aside: "_" and three capital letters before the name.
#pragma once

#include <functional>

#include "foundation/apath.h"
#include "foundation/wide_string.h"

// The pseudo-random numbers the letters are drawn from, one per letter.
using TempLetterSource = std::function<unsigned()>;

// `name` (".tmp" when empty) becomes `folder`'s directory followed by "_XYZ." and the name, XYZ
// drawn until nothing, not even a dangling link, has that name. After 100000 taken candidates the
// last one is kept: a no-replace rename onto it fails rather than wait forever.
void MakeUniqueTempName(const APath& folder, CWString& name);
// The same with the letters from `next` (each number modulo 26 picks A to Z).
void MakeUniqueTempName(const APath& folder, CWString& name, const TempLetterSource& next);
