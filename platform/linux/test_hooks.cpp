// Test switches read from QOR_TEST_<name>; a build without test hooks carries none of them.
#include "platform/test_hooks.h"

#include "platform/environment.h"

namespace platform {

#if defined(QOR_TEST_HOOKS)
std::optional<std::wstring> TestHook(std::wstring_view name) {
  std::wstring variable = L"QOR_TEST_";
  variable.append(name);
  return GetEnv(variable);
}
#else
std::optional<std::wstring> TestHook(std::wstring_view) { return std::nullopt; }
#endif

}  // namespace platform
