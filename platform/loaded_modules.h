// The shared objects loaded into the running process, for the start-up module check, the places
// later loads may take libraries from, and the check's hooks around loading the window module.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Every shared object loaded into the process, in load order, by canonical path (links
// resolved, no length limit). The main program and objects named without a "/" (the vDSO) are
// left out, never looked up in the current folder. An object whose file is gone since it was
// loaded is named by its resolved folder and file name, else by the loader's name made absolute
// with "." and ".." taken as text, so that no such step climbs out of a folder the name shows.
// Files mapped to run that the loader's list lacks (an auditing library, which lives in a
// namespace of its own) follow, by canonical path, those removed since as above.
void ListLoadedModules(std::vector<std::wstring>& out);

// A place outside the system's own configuration that a later load may take code from.
struct LoaderSearchPlace {
  std::wstring variable;  // the environment variable that names it
  std::wstring path;      // a folder ends in "/"; a file does not
};

// The places the environment adds to later library loads: the loader's LD_LIBRARY_PATH (the
// dependencies of a module opened now: LD_PRELOAD and LD_AUDIT act only at start, where the
// module check sees what they brought), the toolkit's module variables (GTK_PATH,
// GTK_EXE_PREFIX, paths in GTK_MODULES and GTK3_MODULES, GTK_IM_MODULE_FILE, GIO_EXTRA_MODULES,
// GIO_MODULE_DIR, GDK_PIXBUF_MODULEDIR, GDK_PIXBUF_MODULE_FILE), what its drawing loads
// (LIBGL_DRIVERS_PATH, LIBGL_DRIVERS_DIR, __EGL_VENDOR_LIBRARY_DIRS,
// __EGL_VENDOR_LIBRARY_FILENAMES, GBM_BACKENDS_PATH), the C library's GCONV_PATH and libproxy's
// PX_MODULE_PATH. Each entry is made absolute against the current folder (an empty entry of the
// loader's list is the current folder) and its links resolved where it exists; one holding "$"
// (a loader token) is kept as written.
std::vector<LoaderSearchPlace> ListLoaderSearchPlaces();

// Why a place may not be searched; "" when it may.
using SearchPlaceJudge = std::function<std::wstring(const LoaderSearchPlace&)>;

// A search variable without the entries a judge refused.
struct SearchVariableChange {
  std::string name;
  std::string original;              // the value as it was, bytes unchanged
  std::optional<std::string> value;  // the entries kept, ":"-separated; none: unset it
  // Each refused entry as written, with the judge's reason.
  std::vector<std::pair<std::wstring, std::wstring>> removed;
};

// The variables ListLoaderSearchPlaces reads that hold an entry `judge` refuses, each with what
// is left of it; empty when every entry may be searched.
std::vector<SearchVariableChange> WithoutRefusedSearchPlaces(const SearchPlaceJudge& judge);

// The module check's hooks around opening the window module; unset hooks let everything pass.
struct ModuleLoadGuard {
  // Empty when the module may be loaded, else why not.
  std::wstring (*beforeLoad)() = nullptr;
  // Called after the module (its canonical path) and what it brought have been loaded or run.
  void (*afterLoad)(const std::wstring& module) = nullptr;
  // Called with a module a helper process found outside the trusted places (its caller then
  // gives up the helper's work).
  void (*foreignInHelper)(const std::wstring& module) = nullptr;
};
void SetModuleLoadGuard(const ModuleLoadGuard& guard);
const ModuleLoadGuard& GetModuleLoadGuard();

}  // namespace platform
