// The Explorer "Shell Folders" values, read from the registry as property texts.
#include "foundation/shell_folders.h"

#include <string>

#include "platform/registry.h"

namespace reg = platform::registry;

int ReadShellFolderValue(bool machineHive, const CWString& name, CWString& out) {
  out.clear();
  reg::Key key;
  if (const int error =
          reg::OpenKey(machineHive ? reg::Root::LocalMachine : reg::Root::CurrentUser,
                       L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       reg::Access::Read, reg::kViewDefault, key)) {
    return error;
  }
  reg::RegValue value;
  if (const int error = reg::GetValue(key, name, value)) return error;
  // Only string, expandable string and DWORD fill `out`; any other type returns 0 with `out` still
  // empty from the clear above.
  if (value.type == reg::kTypeString || value.type == reg::kTypeExpandString) {
    out = reg::FromRegString(value.bytes);
  } else if (value.type == reg::kTypeDword) {
    std::uint64_t number = 0;
    if (!reg::NumberOf(value.type, value.bytes, number)) return 13;
    // The cast is signed, so a stored 0xFFFFFFFF becomes "-1".
    out = std::to_wstring(static_cast<std::int32_t>(number));
  }
  return 0;
}
