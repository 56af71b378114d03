// Test switches read from QOR_TEST_<name>; a build without test hooks carries none of them.
#include "platform/test_hooks.h"

#include <charconv>

#include "platform/environment.h"
#include "platform/text.h"

namespace platform {

#if defined(QOR_TEST_HOOKS)
// L"SYSTEM_PROXY" reads QOR_TEST_SYSTEM_PROXY. A variable that is set but empty gives an empty
// string, not nullopt.
std::optional<std::wstring> TestHook(std::wstring_view name) {
  std::wstring variable = L"QOR_TEST_";
  variable.append(name);
  const auto value = GetEnv(EncodeUtf8(variable));
  if (!value) return std::nullopt;
  return DecodeUtf8(*value);
}

std::optional<std::uint64_t> TestHookNumber(std::wstring_view name) {
  const std::optional<std::wstring> hook = TestHook(name);
  if (!hook) return std::nullopt;
  const std::string text = EncodeUtf8(*hook);
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // The whole text must be an unsigned decimal: "12" gives 12, while "12s", " 12", "-1", "" and
  // anything above the 64-bit range all give nullopt.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}
#else
// Without QOR_TEST_HOOKS every hook is absent, whatever the environment holds.
std::optional<std::wstring> TestHook(std::wstring_view) { return std::nullopt; }
std::optional<std::uint64_t> TestHookNumber(std::wstring_view) { return std::nullopt; }
#endif

}  // namespace platform
