// Reports of malformed hive files, handed to the problem reporter or kept until one is set.
#pragma once

#include <string>

namespace platform::registry {

// Hands the report to the reporter, or keeps it (the first 16) until a reporter is set.
void ReportProblem(const std::wstring& report);

}  // namespace platform::registry
