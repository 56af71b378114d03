// The process-wide bag of operating-system facts (OS:: pairs) and special folders, against
// which texts from settings are expanded (%LocalAppDataFolder%, %TEMP% ...).
#pragma once

#include <vector>

#include "foundation/apath.h"
#include "foundation/property_pairs.h"

struct SpecialFolderEntry {
  int code = 0;
  CWString name;
  APath path;
};

class CPropertyPairsPlusFolders : public CPropertyPairs {
 public:
  // The folder named `name` (ignoring case) into `out`: the length of its directory text
  // when the path is valid, else 0 (also with `out` empty when there is no such folder).
  virtual int GetFolder(const CWString& name, APath& out) const;

  std::vector<SpecialFolderEntry> specialFolders;  // filled only by SetFolderProperties

 protected:
  // A pair's value, else a special folder's directory, else the environment's expansion.
  bool ExpandReference(const CWString& name, CWString& value) const override;
};

extern CPropertyPairsPlusFolders g_SystemProperties;

// Sets OS::MajorVersion, OS::MinorVersion and OS::VersionNT (major * 100 + minor) in
// g_SystemProperties from the kernel release, then SetWow64Properties; 0, or the error code
// with nothing set.
int SetOsVersionProperties();

// Once per bag (OS::SysWowChecked): the 64-bit edition sets OS::VersionNT64 and
// OS::Running64biton64Bit, the 32-bit edition on a 64-bit system OS::VersionNT64 and
// OS::Running32biton64Bit, each to OS::VersionNT.
void SetWow64Properties();

// Rebuilds g_SystemProperties' special folders from platform::KnownFolder; a folder that
// cannot be found is left out. 0.
int SetFolderProperties();
