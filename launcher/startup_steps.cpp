// Argument handling of start-up.
#include "launcher/startup_steps.h"

#include <vector>

#include "context/launcher_context.h"
#include "link/argument_masking.h"
#include "platform/build_info.h"
#include "platform/files.h"

namespace {

// Shifts each later entry one place left; the last copy reads argv[argc], so its terminating null
// moves down and argv stays null-terminated.
void RemoveArgument(int index, int& argc, wchar_t** argv) {
  for (int i = index; i < argc; ++i) argv[i] = argv[i + 1];
  --argc;
}

}  // namespace

CWString BuildVersionLine() {
  CWString line;
  line.Format(L"%s Version %s\n", L"Velantis Client Launcher", platform::BuiltInVersion());
  return line;
}

void ReadVerboseMarkers(LauncherContext& context) {
  // Once verbose is set by any means, neither marker is read, so the debug marker cannot then add
  // debugVerbose.
  if (context.verbose) return;
  if (platform::CanOpenForReading(context.configStorageFolder + L".qorlauncher-verbose")) {
    context.verbose = true;
  }
  if (platform::CanOpenForReading(context.configStorageFolder + L".qorlauncher-debugverbose")) {
    context.verbose = true;
    context.debugVerbose = true;
  }
}

void StripChildMark(LauncherContext& context, int& argc, wchar_t** argv) {
  if (argc < 2 || argv[1] == nullptr) return;
  const std::wstring_view first = argv[1];
  if (first.substr(0, 2) != L"--") return;
  context.childLaunch = true;
  if (first.size() == 2) {
    RemoveArgument(1, argc, argv);
  } else {
    // Advances the pointer past the two dashes, so "--x" becomes "x" without copying the text.
    argv[1] += 2;
  }
}

void TakeVerboseSwitch(LauncherContext& context, int& argc, wchar_t** argv) {
  // Index 0 is checked too, and only the first match is removed, so a second -v stays in argv.
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view argument = argv[i] == nullptr ? L"" : argv[i];
    if (argument == L"-v" || argument == L"-dv") {
      context.verbose = true;
      if (argument == L"-dv") context.debugVerbose = true;
      RemoveArgument(i, argc, argv);
      return;
    }
  }
}

// Masking gets the whole list because whether an argument is hidden depends on the one before it.
CWString BuildArgumentsLogLine(const LauncherContext& context, int argc, wchar_t** argv) {
  std::vector<CWString> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  CWString line = L"Arguments: ";
  for (const CWString& shown : MaskArgumentsForLog(context, arguments)) {
    line.append(L" ").append(shown);
  }
  line.append(L"\n");
  return line;
}

// For {prog, "a b", "", "c"}, the empty entry is skipped and the parts join to "a b%20c"; the
// blank then becomes "%20", giving "a%20b%20c".
CWString BuildLinkCandidate(int argc, wchar_t** argv) {
  CWString candidate(argc > 1 ? argv[1] : nullptr);
  for (int i = 2; i < argc; ++i) {
    if (argv[i] == nullptr || *argv[i] == L'\0') continue;
    if (!candidate.empty()) candidate.append(L"%20");
    candidate.append(argv[i]);
  }
  candidate.Replace(L" ", L"%20");
  return candidate;
}
