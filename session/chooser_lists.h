// Node, node-group and session lists printed on standard output for an outside chooser.
// Chooser replies are printed as received, session lists compact; the launcher never chooses.
#pragma once

#include <cjson/cJSON.h>

#include "context/selection_records.h"
#include "session/session_rows.h"

class LauncherContext;

enum ChooserResult {
  CHOOSER_NO_LIST = 3,
  CHOOSER_LIST_PRINTED = 6,
  CHOOSER_LIST_FAILED = 7,
};

// The node chooser reply on standard output: 1 printed, 0 failed (the reason on standard error
// and in the log), -1 without an HTTP handle.
int GetNodeChooserList(LauncherContext& context);
// The same for the node-group chooser.
int GetNodeGroupChooserList(LauncherContext& context);
// The node list (`fromLaunch`: asked for by a launch reply); a ChooserResult.
int SelectNode(LauncherContext& context, bool fromLaunch);
// The node-group list alone; a ChooserResult.
int ShowNodeGroupList(LauncherContext& context);
// The node-group list (`fromLaunch` as for SelectNode); a ChooserResult.
int SelectNodeGroup(LauncherContext& context, bool fromLaunch);
// Fetches, filters and prints the join (or resume) list and appends the rows read: 1 when a row
// was read, 0 when none (the no-sessions text on standard error), -1 without an HTTP handle.
int GetSessionList(LauncherContext& context, std::vector<SessionRow>& rows, bool join, bool resume);
// The shared sessions that can be joined; a ChooserResult.
int ShowJoinList(LauncherContext& context);
// The suspended sessions that can be resumed; a ChooserResult.
int ShowResumeList(LauncherContext& context);
// `json` compact and a line end on standard output (an empty line when it cannot be printed),
// in the log too when verbose; 0 when there is no value.
int PrintJson(LauncherContext& context, const cJSON* json);
// The sessions a launch reply offers for reuse, `sessions` its array; a ChooserResult.
int ShowReuseList(LauncherContext& context, const cJSON* sessions);
