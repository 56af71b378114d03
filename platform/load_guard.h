// Every shared object loaded after start, by any library and by any route (a variable, a
// configuration file, an absolute path), judged before it is mapped.
#pragma once

#include <string>

namespace platform {

// True when the file at `path` (canonical: links and "." or ".." resolved) may be loaded.
using LoadJudge = bool (*)(const std::wstring& path);
// Called with a file the judge refused; it ends the process and never returns.
using LoadRefusal = void (*)(const std::wstring& path);

// From now on every dlopen and dlmopen in the process, the program's own and every library's
// (the program exports both names, so the libraries' calls reach it first), goes through
// `judge`. A name holding a "/" is resolved and judged before it is mapped; the loader then gets
// the resolved path, so what was judged is what loads; one it cannot resolve loads nothing new.
// A bare name goes to the loader's search, whose variables the start-up restart judged. After
// each load, every object new to the process (what the loader brought as dependencies) is judged
// too. A refused file goes to `refuse`. Null hooks let everything pass.
void GuardLibraryLoads(LoadJudge judge, LoadRefusal refuse);

// The window module's canonical path (where the GTK back end loads it from), "" when it is
// missing: it is the launcher's own, like the program.
std::wstring WindowModulePath();

}  // namespace platform
