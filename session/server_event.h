// Events the launcher reports to the server's events endpoint: the record, its form body and
// the post. Values are percent-escaped, so none can add or change a form field.
#pragma once

#include <string>

#include "foundation/wide_string.h"

class LauncherContext;

enum LauncherEventType {
  LauncherStartLaunch = 1,
  LauncherEndLaunchSuccess = 2,
  LauncherEndLaunchError = 3,
  LauncherStartClearCache = 4,
  LauncherEndClearCacheSuccess = 5,
  LauncherEndClearCacheError = 6,
  LauncherSelectNodeBegin = 7,
  LauncherSelectNodeComplete = 8,
  LauncherSelectNodeError = 9,
  LauncherSelectNodeGroupBegin = 10,
  LauncherSelectNodeGroupComplete = 11,
  LauncherSelectNodeGroupError = 12,
};

struct LauncherEvent {
  int type = 0;
  int errorCode = 0;
  CWString message;
  CWString selectedNodeId;
  CWString selectedNodeGroupId;
  CWString data1;
  CWString data2;
};

// The name a type is sent as; "Verify" for any other value.
const char* LauncherEventName(int type);

// The form body of `event`; `param1` the launch link's param1, `version` the launcher's own.
std::string BuildEventBody(const LauncherEvent& event, const CWString& param1,
                           const CWString& version);

// Posts `event` with the launcher token (and the login part as cookie) on the context's handle,
// the server verified; the outcome is logged only, the HTTP status not examined.
void PostServerEvent(LauncherContext& context, const LauncherEvent& event);
