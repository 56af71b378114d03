// The -register command: Firefox's profiles, then Chrome's and Chromium's Local State.
#include "session/browser_registration.h"

#include <string>
#include <vector>

#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "foundation/file_checks.h"
#include "foundation/log_write.h"
#include "foundation/system_properties.h"
#include "platform/file_removal.h"
#include "platform/file_writer.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "session/chrome_local_state.h"
#include "session/firefox_profiles.h"
#include "session/xml_merge.h"

// The root's namespaces are the ones Firefox writes, since the merge matches roots by them.
const std::string_view kFirefoxHandlerTemplate =
    "<?xml version=\"1.0\"?>\n"
    "<RDF:RDF xmlns:NC = \"http://home.netscape.com/NC-rdf#\" "
    "xmlns:RDF = \"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "   <RDF:Seq RDF:about = \"urn:schemes:root\">\n"
    "\t  <RDF:li RDF:resource = \"urn:scheme:qor12\"/>\n"
    "   </RDF:Seq>\n"
    "   <RDF:Description RDF:about = \"urn:scheme:handler:qor12\" "
    "NC:useSystemDefault = \"true\" NC:alwaysAsk = \"false\"/>\n"
    "   <RDF:Description RDF:about = \"urn:scheme:qor12\" NC:value = \"qor12\">\n"
    "\t  <NC:handlerProp RDF:resource = \"urn:scheme:handler:qor12\"/>\n"
    "\t</RDF:Description>\n"
    "</RDF:RDF>\n";

namespace {

// Names drawn before giving up when each one drawn is taken before it can be created.
constexpr int kTemplateFileTries = 4;
// The only error on which CreateTemplateFile draws another name; any other error ends its loop.
constexpr int kNameTaken = 80;

}  // namespace

// Each name is opened with CreateNew, so an existing file is never overwritten. A name already
// taken draws another, up to kTemplateFileTries. Any other open error is returned at once. `path`
// is set only on success, so it stays empty on every failure.
int CreateTemplateFile(const APath& folder, const CWString& name, std::string_view text,
                       const TempLetterSource& letters, CWString& path) {
  path.clear();
  // Starting at kNameTaken lets the first pass of the loop run.
  int error = kNameTaken;
  for (int tries = 0; tries < kTemplateFileTries && error == kNameTaken; ++tries) {
    CWString candidate = name;
    // An empty letter source uses the overload without one.
    if (letters) {
      MakeUniqueTempName(folder, candidate, letters);
    } else {
      MakeUniqueTempName(folder, candidate);
    }
    platform::FileWriter file =
        platform::FileWriter::Open(candidate, platform::FileWriter::Mode::CreateNew, error);
    if (error != 0) continue;
    if (file.Write(text) != static_cast<int>(text.size())) {
      error = platform::LastError();
      file.Discard();
      platform::RemoveFile(candidate);
      // A short write removes the partial file. When the system reported no error, 112 is returned
      // so that the failure is never read as 0.
      return error == 0 ? 112 : error;
    }
    path = candidate;
    return 0;
  }
  return error;
}

namespace {

// Writes the template to a new temporary file and merges it into each profile's file; 0.
int MergeIntoProfiles(const CWString& handlerTemplate, const std::vector<APath>& profiles) {
  APath temp;
  CWString source;
  // This stands as the reported error when the temporary folder cannot be had.
  int error = 2;
  if (g_SystemProperties.GetFolder(L"TempFolder", temp) > 0) {
    error = CreateTemplateFile(temp, L"ff.xml", platform::EncodeUtf8(handlerTemplate),
                               TempLetterSource(), source);
  }
  if (error != 0) {
    Log(1, L"%s: could not create a temporary file (%d); Firefox not updated.\n",
        EscapeControls(temp.GetDirectory()), error);
    // The failure is only logged; the caller still gets 0.
    return 0;
  }
  // `target` is a copy, so its file name can be replaced with each profile's mimeTypes.rdf. Every
  // profile merges from the same temporary file, and merge results are not checked.
  for (APath target : profiles) {
    target.fileName = L"mimeTypes.rdf";
    MergeXmlFile(source, target.GetFullPath());
  }
  // Removed only after every profile has been merged from it.
  platform::RemoveFile(source);
  return 0;
}

}  // namespace

int RegisterFirefox(const CWString& handlerTemplate, const BrowserRestart& restart) {
  if (handlerTemplate.empty()) return 87;
  std::vector<APath> profiles;
  FindFirefoxProfileFiles(profiles);
  // No profile: the message points to profiles.ini's location, and 1 is returned without touching
  // any browser.
  if (profiles.empty()) {
    CWString list;
    GetFirefoxProfilesIniPath(list);
    CWString text;
    ReportFailure(text.Format(
        L"No Firefox profile found in %s; Firefox was not registered. Start Firefox once, so "
        L"that it makes its profile, then run -register again.\n",
        EscapeControls(list)));
    return 1;
  }

  RestartManagerSession session(restart.ops);
  const bool shutdown = ShouldShutdownBrowsers();
  // Browsers are shut down only when that is wanted and the session loads with 0. RestartAndEnd
  // below still runs whenever shutdown was wanted, even if Load failed.
  if (shutdown && session.Load() == 0) session.ShutdownProcesses(restart.firefox);
  const int result = MergeIntoProfiles(handlerTemplate, profiles);
  if (shutdown) session.RestartAndEnd();
  return result;
}

int RegisterChrome(const BrowserRestart& restart) {
  std::vector<ChromeStateFile> files;
  GetChromeLocalStatePath(files);
  int result = 0;
  for (const ChromeStateFile& file : files) {
    // A missing path is skipped without a word. Only a folder standing in its place is logged.
    if (!FileExists(file.path)) {
      if (DirectoryExists(file.path)) {
        Log(1, L"%s: is a folder, not a file; not changed.\r\n", EscapeControls(file.path));
      }
      continue;
    }
    std::string output;
    bool changed = false;
    if (const int error = EditLocalState(file.path, output, changed); error != 0) {
      CWString text;
      ReportFailure(text.Format(L"%s cannot be read (%s); it was not changed.\n",
                                EscapeControls(file.path), LocalStateReadFailure(error)));
      // The first read error is kept as the result, and the remaining files are still processed.
      if (result == 0) result = error;
      continue;
    }
    // An unchanged file is neither written nor a reason to restart a browser.
    if (!changed) continue;
    RestartManagerSession session(restart.ops);
    const bool shutdown = ShouldShutdownBrowsers();
    if (shutdown && session.Load() == 0) {
      // The chromium flag chooses which process set is shut down for this file.
      session.ShutdownProcesses(file.chromium ? restart.chromium : restart.chrome);
    }
    WriteLocalState(file.path, output);
    if (shutdown) session.RestartAndEnd();
  }
  return result;
}

int RegisterBrowsers() { return RegisterBrowsers(BrowserRestart()); }

int RegisterBrowsers(const BrowserRestart& restart) {
  // The UTF-8 template is decoded to wide text here; MergeIntoProfiles encodes it back to UTF-8
  // before writing.
  const int firefox =
      RegisterFirefox(CWString(platform::DecodeUtf8(kFirefoxHandlerTemplate)), restart);
  const int chrome = RegisterChrome(restart);
  // Any nonzero result from either browser gives 1, for example Firefox's 1 when no profile is
  // found, or a Chrome read error.
  return firefox != 0 || chrome != 0 ? 1 : 0;
}
