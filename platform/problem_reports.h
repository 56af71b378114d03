// Reports of the user's files that the platform layer could not use (a malformed or unread
// settings file, a user folders file that is not a regular file), handed to one reporter, the
// program's log, or kept until it is set.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Hands the report to the reporter, or keeps it (the first 16) until a reporter is set.
void ReportProblem(const std::wstring& report);

// Receives each report; reports made before a reporter is set are kept (at most 16) and handed
// to it at once.
void SetProblemReporter(std::function<void(const std::wstring&)> reporter);

}  // namespace platform
