// Where Firefox keeps its profiles: the profile list file and the profile folders it names.
#pragma once

#include <vector>

#include "foundation/apath.h"
#include "foundation/wide_string.h"

// The path of profiles.ini: ~/.mozilla/firefox's when that file exists, else the one in the
// configuration folder (AppDataFolder) under mozilla/firefox; empty when neither folder is known.
void GetFirefoxProfilesIniPath(CWString& out);

// The profile folders whose preference files are updated, in profiles.ini's order: every
// section with a non-zero "Default" and a "Path", then every section with a "Name" and a "Path"
// whose folder holds a file mimeTypes.rdf (a default profile may so come twice). Each "Path" is
// appended to the folder of profiles.ini, unless "IsRelative=0" makes it an absolute path (a
// section whose path is then not absolute names no folder). Empty when the list cannot be read.
void FindFirefoxProfileFiles(std::vector<APath>& out);
