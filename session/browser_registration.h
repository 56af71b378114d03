// Telling the browsers to hand qor12 links to the system's handler (the launcher) without
// asking (-register): Firefox through mimeTypes.rdf in its profiles, Chrome and Chromium
// through their Local State.
#pragma once

#include <string_view>

#include "foundation/apath.h"
#include "foundation/unique_temp_name.h"
#include "foundation/wide_string.h"

// The handler entries merged into each Firefox profile's mimeTypes.rdf, as UTF-8.
extern const std::string_view kFirefoxHandlerTemplate;

// Runs RegisterFirefox with the built-in template, then RegisterChrome; 1 when either returned
// anything but 0, else 0.
int RegisterBrowsers();

// 87 for an empty template; 1 when no Firefox profile is listed; otherwise 0 after merging the
// template (through a temporary file) into mimeTypes.rdf of every listed profile, whatever
// each merge gave.
int RegisterFirefox(const CWString& handlerTemplate);

// Updates every Local State of GetChromeLocalStatePath that exists: 0, or the first code of a
// file that exists but cannot be read (the others are still updated).
int RegisterChrome();

// Creates a new file (never an existing name or a link) at a MakeUniqueTempName name for
// `name` in `folder`, drawing `letters`, and writes `text` into it. 0 with its path in `path`,
// or the code of the last failure with nothing left behind.
int CreateTemplateFile(const APath& folder, const CWString& name, std::string_view text,
                       const TempLetterSource& letters, CWString& path);
