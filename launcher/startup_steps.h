// The argument handling of start-up: verbose markers, the child mark, the verbose switch,
// the logged argument line and the launch-link candidate.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// "Velantis Client Launcher Version 12.5.4.9877\n".
CWString BuildVersionLine();

// Unless verbose is already set: the verbose marker sets verbose, the debug marker verbose and
// debugVerbose (markers in the configuration storage folder).
void ReadVerboseMarkers(LauncherContext& context);

// A first argument beginning with "--" marks a launcher started by another: childLaunch is set
// and "--" alone is removed, a longer argument loses those two characters. argv stays
// NULL-terminated; `argc` follows.
void StripChildMark(LauncherContext& context, int& argc, wchar_t** argv);

// Removes the first argument (program path included) that is exactly "-v" or "-dv" and sets
// the flags it names.
void TakeVerboseSwitch(LauncherContext& context, int& argc, wchar_t** argv);

// "Arguments: " and each argument after a blank, secrets masked unless debugVerbose, and "\n".
CWString BuildArgumentsLogLine(const LauncherContext& context, int argc, wchar_t** argv);

// The arguments after the program path joined with "%20", empty ones left out, every blank
// turned into "%20".
CWString BuildLinkCandidate(int argc, wchar_t** argv);
