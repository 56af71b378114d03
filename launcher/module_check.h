// The 64-bit edition's start-up check that every loaded module lies in an allowed folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/system_properties.h"
#include "foundation/wide_string.h"
#include "platform/loaded_modules.h"

// Where modules may lie. Folder texts end in "/"; an empty folder trusts nothing.
struct TrustedModulePlaces {
  CWString systemFolder;
  CWString windowsFolder;
  // Trusted unless `restrictSystemOnly` is non-zero.
  std::vector<CWString> programFilesFolders;
  std::uint32_t restrictSystemOnly = 0;
  // The launcher's own executable.
  CWString modulePath;
  // Full paths trusted wherever they lie.
  std::vector<CWString> knownModules;
  // Folders whose modules, in them or below, are trusted; a missing trailing "/" is implied,
  // so a name never covers a sibling that merely begins like it; an empty name covers nothing.
  std::vector<CWString> approvedFolders;
};

// The first of `modules` (full paths) that no trusted place covers, into `offending`: true.
// False, `offending` empty, when every module is trusted. Comparisons ignore case.
bool FindUntrustedModule(const std::vector<std::wstring>& modules,
                         const TrustedModulePlaces& places, CWString& offending);

// The trusted places from the property bag's folders and the launcher key: the setting
// HijackRestrictSystemOnly and the value names of its subkeys KnownDLLs and ApprovedDLLPaths.
TrustedModulePlaces ReadTrustedModulePlaces(const CPropertyPairsPlusFolders& properties,
                                            const CWString& modulePath);

// True when a loaded module lies outside the trusted places; its path goes to `offending`.
// Runs before the log starts: it logs and creates nothing.
bool CheckLoadedDllLocations(const CPropertyPairsPlusFolders& properties,
                             const CWString& modulePath, CWString& offending);

// The refusal printed when `offending` is found: the fixed text, then the path with its control
// characters escaped (no line feed after it).
CAString ModuleRefusalText(const CWString& offending);

// Why a later load would leave the trusted places: "<variable> names <path>, outside the folders
// trusted for libraries" for the first of `searched` that none covers; "" when all are covered.
CWString FindUntrustedSearchPlace(const std::vector<platform::LoaderSearchPlace>& searched,
                                  const TrustedModulePlaces& places);

// The module check of the system proxy helper (this program started again): the first loaded
// module outside the places the launcher trusts, read as the launcher reads them; "" when none,
// and always in the 32-bit edition.
std::wstring FindForeignModuleInHelper();

// The helper's judge of each library it loads later (platform/load_guard.h): true when the
// places the launcher trusts cover `module`, and always in the 32-bit edition.
bool TrustedLoadInHelper(const std::wstring& module);

// Starts the launcher again, once, without the entries of the loader's search variables that
// `places` do not cover (platform/self_restart.h), so that the window module may load; the
// programs it starts get the entries back. Returns the lines for the log: in the restarted
// launcher, which variable lost which entry; why a restart failed, and each entry that stays;
// else "".
CWString RestartWithoutUntrustedSearchPlaces(const TrustedModulePlaces& places);

// Holds every later load to `places` and the window module, the launcher's own: each library
// any code loads is judged before it is mapped (platform/load_guard.h), and one outside them ends
// the run with 5 after the refusal on standard error and in the log, before its code runs. The
// window module is not loaded while the environment adds an untrusted place to later loads (the
// back end then falls back, logging why), and once it and what it brought have run, every loaded
// module is checked again, for what the C library loads past the guard.
void GuardLaterModuleLoads(const TrustedModulePlaces& places);
