// What the server's reply to a launch, resume or join request says: its members and the road
// the launcher takes with it. Pure: the reply and a few flags in, the decision out.
#pragma once

#include <cjson/cJSON.h>

#include <cstddef>
#include <optional>

#include "foundation/wide_string.h"
#include "server/cjson_handles.h"

// The top-level members of a launch reply; absent numbers read 0, absent strings stay absent.
struct LaunchReplyMembers {
  int state = 0;
  int sharingState = 0;
  int launchType = 0;
  std::optional<CWString> profileId;
  std::optional<CWString> ip;
  std::optional<CWString> created;
  std::optional<CWString> id;
  std::optional<CWString> uriQorLauncher;
  std::optional<CWString> uriQorWebClient;
  std::optional<CWString> launchCmdLine;
  const cJSON* sessions = nullptr;  // the "sessions" array inside the parsed reply
};

enum LaunchRoad {
  ROAD_AUTO_REGISTER,    // a 403 that registration may cure
  ROAD_FAILED,           // a status other than 200: `text` on standard error
  ROAD_REUSED,           // a compatible session is reused: `text` on standard output
  ROAD_NO_ADDRESS,       // neither address, or a 200 that is not JSON: `text` on stderr
  ROAD_WEB,              // the web client's address is opened
  ROAD_WEB_REFUSED,      // the web address is not http or https: `text` on standard error
  ROAD_NATIVE_REQUIRED,  // -web, but the session needs the native client: `text` on stderr
  ROAD_NODE_GROUP_LIST,  // the node-group chooser
  ROAD_NODE_LIST,        // the node chooser
  ROAD_REUSE_LIST,       // the reuse chooser over "sessions"
  ROAD_LINK,             // the launch link goes into the context
};

struct LaunchDecision {
  LaunchRoad road = ROAD_FAILED;
  CWString text;
  bool json = false;
  int code = 0;  // ReadJsonCodeMessage of a JSON reply
  CWString message;
  LaunchReplyMembers members;
  JsonPtr parsed;  // owns what `members.sessions` points into
};

// The members of a parsed reply object: top level only, names in any ASCII case, only the
// listed JSON type, a later match replacing an earlier one.
LaunchReplyMembers ReadLaunchReplyMembers(const cJSON* object);

// The road for a transfer that completed with `httpStatus` and the reply `body` (`length`
// bytes; null when there was no reply buffer at all), given -web and -autoregister.
LaunchDecision DecideLaunchReply(long httpStatus, const char* body, size_t length,
                                 bool preferWebClient, bool autoRegister);

// What a reply that led to a launch link says once the link is taken.
struct LinkedOutcome {
  bool resuming = false;        // launchCmdLine holds "-resume": the state is shown
  bool joinRefused = false;     // "-join" with sharing state 0 and state 3: nothing to join
  bool alreadyStarted = false;  // neither, and profileId, ip and created all present
};
// The outcome of the reply's launchCmdLine (case-sensitive searches), states and presence of
// profileId, ip and created.
LinkedOutcome DecideLinkedOutcome(const LaunchReplyMembers& members);
