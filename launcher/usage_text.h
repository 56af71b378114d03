// The usage text.
#pragma once

#include <string>

#include "platform/edition.h"

// The version line, then the usage text unless `showUsage` is false; line 1 names the edition.
std::string BuildUsageText(bool showUsage, platform::Edition edition);

// BuildUsageText with the QORLauncherShowUsage setting (read on every call) and this edition.
std::string GetUsageText();

// Writes GetUsageText() to standard output; returns 1.
int PrintUsage();

// True for an argument that asks for the usage: "-help", "--help" or "-h", exactly.
bool AsksForUsage(const wchar_t* argument);
