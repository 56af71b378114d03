// The usage text and the printing of final result messages.
#pragma once

#include <string>

#include "foundation/wide_string.h"
#include "platform/edition.h"

// The version line, then the usage text unless `showUsage` is false; line 1 names the edition.
std::string BuildUsageText(bool showUsage, platform::Edition edition);

// BuildUsageText with the QORLauncherShowUsage setting (read on every call) and this edition.
std::string GetUsageText();

// Writes GetUsageText() to standard output; returns 1.
int PrintUsage();

// Writes "\n<text>\n" to standard error when `code` is not 0, else to standard output;
// returns 0. The caller picks the code; this only picks the stream.
int PrintResultText(int code, const CWString& text);
