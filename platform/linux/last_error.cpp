// The thread's last error and the message texts of the codes the platform layer emits.
#include "platform/last_error.h"

namespace platform {
namespace {

// Each thread keeps its own code, so a value set on one thread is never seen by LastError on
// another, and every new thread starts at 0.
thread_local int t_lastError = 0;

// One code and its fixed wide-text message; the texts are static literals, so nothing here is
// allocated or freed.
struct Message {
  int code;
  const wchar_t* text;
};

// Each code appears once, in ascending order, but ErrorMessage scans the whole table linearly and
// does not depend on that order.
constexpr Message kMessages[] = {
    {0, L"The operation completed successfully."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough memory resources are available to process this command."},
    {13, L"The data is invalid."},
    {17, L"The system cannot move the file to a different disk drive."},
    {32, L"The process cannot access the file because it is being used by another process."},
    {80, L"The file exists."},
    {87, L"The parameter is incorrect."},
    {112, L"There is not enough space on the disk."},
    {127, L"The specified procedure could not be found."},
    {145, L"The directory is not empty."},
    {183, L"Cannot create a file when that file already exists."},
    {193, L"The file is not a valid program."},
    {206, L"The filename or extension is too long."},
    {234, L"More data is available."},
    {259, L"No more data is available."},
    {267, L"The directory name is invalid."},
    {351, L"The shutdown operation failed."},
    {352, L"The restart operation failed."},
    {1009, L"The configuration registry database is corrupt."},
    {1018, L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1627, L"Function failed during execution."},
    {4307, L"The key or folder must be empty to perform this operation."},
};

}  // namespace

int LastError() { return t_lastError; }

void SetLastError(int code) { t_lastError = code; }

// Returns a fresh copy of the matching text, so 5 gives "Access is denied." Any code not listed,
// such as 1 or a negative value, gives nullopt rather than a generic message.
std::optional<std::wstring> ErrorMessage(int code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return std::wstring(message.text);
  }
  return std::nullopt;
}

}  // namespace platform
