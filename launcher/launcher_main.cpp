// Start-up: settings and folders, the module check, usage and version, the log, argument
// clean-up, the pre-parse, the self-update step and the hand-over to the dispatcher.
#include "launcher/launcher_main.h"

#include "context/launcher_context.h"
#include "context/program_end.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "foundation/system_properties.h"
#include "launcher/command_line_parse.h"
#include "launcher/dispatch.h"
#include "launcher/log_setup.h"
#include "launcher/module_check.h"
#include "launcher/self_update_step.h"
#include "launcher/startup_steps.h"
#include "launcher/usage_text.h"
#include "link/install_settings.h"
#include "link/launch_link_parse.h"
#include "platform/console.h"
#include "platform/edition.h"
#include "platform/problem_reports.h"
#include "platform/process.h"

namespace {

void LoadInstallDir(LauncherContext& context) {
  CWString installDir;
  ReadLauncherString("INSTALLDIR", installDir);
  // Blanks alone count as no setting: they must not turn the root into the install folder.
  installDir.Trim();
  if (installDir.empty()) {
    GetRuntimesInstallDir(context.installDir);
  } else {
    SetInstallDir(context, installDir);
  }
}

void ExpandStorageFolders(LauncherContext& context) {
  const CWString config = g_SystemProperties.ExpandAll(context.configStorageFolder);
  if (config.CompareNoCase(context.configStorageFolder.c_str()) != 0) {
    context.configStorageFolder = config;
  }
  const CWString& base =
      context.IsSecureLaunch() ? context.installDir : context.binaryStorageFolder;
  CWString storage = g_SystemProperties.ExpandAll(base);
  if (storage.CompareNoCase(base.c_str()) != 0) {
    AddTrailingSeparator(storage);
    context.binaryStorageFolder = storage;
  }
}

void ClearServerFields(LauncherContext& context) {
  context.uiBasePath = false;
  context.serverUrl.clear();
  context.serverScheme.clear();
  context.connectionMode.clear();
  context.serverHost.clear();
  context.serverPort.clear();
  context.urlExtraParams.clear();
}

// The note comes through the environment: each of its lines is logged with controls escaped.
void LogRestartNote(const CWString& note) {
  size_t start = 0;
  while (start < note.size()) {
    size_t end = note.find(L'\n', start);
    if (end == CWString::npos) end = note.size();
    if (end > start)
      Log(1, L"%s\n", EscapeControls(std::wstring_view(note).substr(start, end - start)));
    start = end + 1;
  }
}

int CountArguments(int argc, wchar_t** argv) {
  int count = 0;
  while (count < argc && argv[count] != nullptr) ++count;
  return count;
}

}  // namespace

int LauncherMain(int argc, wchar_t** argv) {
  argc = CountArguments(argc, argv);
  LauncherContext& context = GetLauncherContext();
  LoadSecureLaunchMode(context);
  LoadInstallDir(context);
  LoadBinaryStorageFolder(context);
  LoadConfigStorageFolder(context);
  const CWString modulePath(platform::ExecutablePath());
  SetOsVersionProperties();
  SetFolderProperties();
  if (ReadLauncherDword("DisableLogging", 0) != 0) g_LogWrite.level = 0;

  CWString restartNote;
  if (platform::GetEdition() == platform::Edition::Main64) {
    CWString offending;
    if (CheckLoadedDllLocations(g_SystemProperties, modulePath, offending)) {
      platform::WriteStderr(ModuleRefusalText(offending) + "\n");
      return 5;
    }
    // Libraries loaded later (the window module) stay within the same places; search entries
    // outside them would keep the module from loading, so the launcher starts without them.
    const TrustedModulePlaces places = ReadTrustedModulePlaces(g_SystemProperties, modulePath);
    restartNote = RestartWithoutUntrustedSearchPlaces(places);
    GuardLaterModuleLoads(places);
  }

  // Asked for, the usage is the result: before the log, so no folder is made for it.
  if (argc < 2 || AsksForUsage(argv[1])) return PrintUsage();

  const CWString versionLine = BuildVersionLine();
  if (CWString(argv[1]).Find(L"-version") >= 0) {
    platform::WriteStdout(WideToUtf8(versionLine));
    LogTrailer();
    return 0;
  }

  context.modulePath = modulePath;
  ExpandStorageFolders(context);
  // The log set-up judges the configuration folder before its verbose markers are read.
  InitLog(context);
  ReadVerboseMarkers(context);
  // Settings and user folders files found malformed or unread before (and after) this point are
  // reported in the log.
  platform::SetProblemReporter(
      [](const std::wstring& report) { Log(1, L"%s\n", EscapeControls(report)); });
  Log(1, L"%s\n", versionLine);
  LogRestartNote(restartNote);
  if (platform::GetEdition() == platform::Edition::Compat32) {
    Log(1, L"Allowing third party libraries to be used with this launcher instance.\n");
  }

  StripChildMark(context, argc, argv);
  TakeVerboseSwitch(context, argc, argv);
  Log(1, L"%s", BuildArgumentsLogLine(context, argc, argv));
  const CWString candidate = BuildLinkCandidate(argc, argv);

  context.launchRequested = false;
  if (context.verbose && g_LogWrite.level != 0) g_LogWrite.level = 10;

  // A link of another scheme is refused by Dispatch; its summary is never printed.
  const bool linkRun = !IsForeignLink(candidate) && context.InitFromUrl(candidate);
  if (linkRun) {
    context.launchRequested = true;
  } else {
    ClearServerFields(context);
    context.PreScanCommandLine(argc, argv);
  }

  // A command line with a header value that would not go out as given stays with this
  // launcher, whose parse refuses it: handed on, re-encoded, bytes that are not UTF-8 would
  // arrive as a U+FFFD the other launcher cannot tell from one given.
  const bool keptHere = !linkRun && HasUnfitHeaderValue(argc, argv);
  if (!context.childLaunch && !keptHere) {
    if (const auto ended = RunSelfUpdateStep(context, argc, argv, DefaultSelfUpdateOps())) {
      return *ended;
    }
  }
  context.childLaunch = true;
  return Dispatch(argc, argv, context);
}
