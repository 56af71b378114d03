// Environment variables as wide text and the user's profile folder.
#include "foundation/environment_helpers.h"

#include "platform/environment.h"
#include "platform/text.h"

CWString GetEnvString(CWString name) {
  // EncodeUtf8 keeps an embedded NUL, so platform/ refuses such a name instead of cutting it.
  const auto value = platform::GetEnv(platform::EncodeUtf8(name));
  return value ? CWString(platform::DecodeUtf8(*value)) : CWString();
}

void SetEnvString(CWString name, CWString value) {
  platform::SetEnv(platform::EncodeUtf8(name), platform::EncodeUtf8(value));
}

CWString GetUserProfileFolder() {
  CWString folder(platform::ExpandEnvironmentText(L"%USERPROFILE%"));
  if (folder.empty()) return folder;
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  AddTrailingSeparator(folder);
  return folder;
}
