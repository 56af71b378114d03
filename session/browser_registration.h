// Telling the browsers to hand qor12 links to the system's handler (the launcher) without
// asking (-register): Firefox through mimeTypes.rdf in its profiles, Chrome and Chromium
// through their Local State.
#pragma once

#include <string_view>

#include "foundation/apath.h"
#include "foundation/unique_temp_name.h"
#include "foundation/wide_string.h"
#include "session/browser_shutdown.h"

// The handler entries merged into each Firefox profile's mimeTypes.rdf, as UTF-8.
extern const std::string_view kFirefoxHandlerTemplate;

// How a running browser is closed around the change of its files and started again, used only
// when ShouldShutdownBrowsers says so: the restart operations and each browser's executable.
struct BrowserRestart {
  RestartOps ops = PlatformRestartOps();
  CWString firefox = L"firefox-esr";
  CWString chrome = L"chrome";
  CWString chromium = L"chromium";
};

// Runs RegisterFirefox with the built-in template, then RegisterChrome; 1 when either returned
// anything but 0, else 0.
int RegisterBrowsers();
int RegisterBrowsers(const BrowserRestart& restart);

// 87 for an empty template; 1 when no Firefox profile is listed; otherwise 0 after merging the
// template (through a temporary file) into mimeTypes.rdf of every listed profile, whatever
// each merge gave. With the switch on, Firefox is closed before the merges and started after.
int RegisterFirefox(const CWString& handlerTemplate,
                    const BrowserRestart& restart = BrowserRestart());

// Updates every Local State of GetChromeLocalStatePath that exists: 0, or the first code of a
// file that exists but cannot be read (the others are still updated). With the switch on, the
// file's browser is closed before a changed file is written and started after.
int RegisterChrome(const BrowserRestart& restart = BrowserRestart());

// Creates a new file (never an existing name or a link) at a MakeUniqueTempName name for
// `name` in `folder`, drawing `letters`, and writes `text` into it. 0 with its path in `path`,
// or the code of the last failure with nothing left behind.
int CreateTemplateFile(const APath& folder, const CWString& name, std::string_view text,
                       const TempLetterSource& letters, CWString& path);
