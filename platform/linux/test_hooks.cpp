// Test switches read from QOR_TEST_<name>; a build without test hooks carries none of them.
#include "platform/test_hooks.h"

#include "platform/environment.h"
#include "platform/text.h"

namespace platform {

#if defined(QOR_TEST_HOOKS)
std::optional<std::wstring> TestHook(std::wstring_view name) {
  std::wstring variable = L"QOR_TEST_";
  variable.append(name);
  const auto value = GetEnv(EncodeUtf8(variable));
  if (!value) return std::nullopt;
  return DecodeUtf8(*value);
}
#else
std::optional<std::wstring> TestHook(std::wstring_view) { return std::nullopt; }
#endif

}  // namespace platform
