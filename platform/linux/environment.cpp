// Environment variables through getenv/setenv, with UTF-8 names and values.
#include "platform/environment.h"

#include <cstdlib>

#include "platform/text.h"

namespace platform {
namespace {

bool ValidName(std::wstring_view name) {
  return !name.empty() && name.find(L'=') == std::wstring_view::npos &&
         name.find(L'\0') == std::wstring_view::npos;
}

}  // namespace

std::optional<std::wstring> GetEnv(std::wstring_view name) {
  if (!ValidName(name)) return std::nullopt;
  const char* value = std::getenv(EncodeUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return DecodeUtf8(value);
}

int SetEnv(std::wstring_view name, std::wstring_view value) {
  if (!ValidName(name)) return 87;
  return setenv(EncodeUtf8(name).c_str(), EncodeUtf8(value).c_str(), 1) == 0 ? 0 : 8;
}

int UnsetEnv(std::wstring_view name) {
  if (!ValidName(name)) return 87;
  unsetenv(EncodeUtf8(name).c_str());
  return 0;
}

}  // namespace platform
