// The 64-bit edition's start-up check that every loaded module lies in an allowed folder.
#pragma once

#include "foundation/system_properties.h"
#include "foundation/wide_string.h"

// True when a loaded module lies outside the allowed folders; its path goes to `offending`.
// Until the module check lands the module list counts as unreadable: false.
bool CheckLoadedDllLocations(const CPropertyPairsPlusFolders& properties,
                             const CWString& modulePath, CWString& offending);
