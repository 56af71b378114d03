// The user's profile folder from the environment.
#include "foundation/environment_helpers.h"

#include "platform/environment.h"

CWString GetUserProfileFolder() {
  CWString folder(platform::ExpandEnvironmentText(L"%USERPROFILE%"));
  if (!folder.empty()) AddTrailingSeparator(folder);
  return folder;
}
