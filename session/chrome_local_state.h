// Chrome's and Chromium's "Local State" preference file: the qor12 scheme marked as not
// excluded from handing over to the system, everything else in the file kept.
#pragma once

#include <string>
#include <vector>

#include "foundation/wide_string.h"

struct ChromeStateFile {
  CWString path;
  bool chromium = false;  // Chromium's, else Chrome's
};

// The Local State files to update, Chrome's then Chromium's, in the configuration folder
// (AppDataFolder); none when that folder is not known.
void GetChromeLocalStatePath(std::vector<ChromeStateFile>& out);

// Reads the file at `path` (a UTF-8 mark skipped) and sets protocol_handler.excluded_schemes.qor12
// to false, adding what is missing. `changed` says whether `output` holds the new content, pretty
// printed, every number token as it was written; a file that is unchanged, does not parse or
// holds a non-object where an object belongs is left alone (the latter two logged). 0, or the
// code of the failed read (8 for a file over 64 MiB).
int EditLocalState(const CWString& path, std::string& output, bool& changed);

// Why EditLocalState could not read a file, for a message: the size limit for 8, else the
// code's text.
CWString LocalStateReadFailure(int error);

// Replaces the file at `path` by `output`, its mode kept, and logs the outcome. 0, or the code
// of the step that failed (the file then as it was).
int WriteLocalState(const CWString& path, const std::string& output);
