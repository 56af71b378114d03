// The parts of one launch link after splitting, undecoded.
#pragma once

#include <vector>

#include "foundation/wide_string.h"

struct LaunchUrlParams {
  CWString scheme;
  CWString host;
  CWString port;
  CWString path;
  CWString subaction;
  CWString version;
  CWString param1;
  CWString param2;
  CWString unknownItems;
  CWString protocol;
  CWString requiredRuntime;  // value of "requires=" (the word itself is reserved in C++)
  CWString sessionId;
  CWString profileId;
  CWString clientProxy;
  CWString siteUrl;
  CWString dashLanguage;
  CWString launcherProxy;
  std::vector<CWString> param1Parts;
  std::vector<CWString> param2Parts;
  std::vector<CWString> protocolParts;

  bool operator==(const LaunchUrlParams&) const = default;
};
