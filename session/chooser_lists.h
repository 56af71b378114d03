// Node, node-group and session lists printed for an outside chooser.
//
// Until the lists land these are seams: each logs that it is not available and prints nothing;
// SelectNode and SelectNodeGroup return CHOOSER_LIST_FAILED, the other lists CHOOSER_NO_LIST and
// ParseSessionRow -1 (the item skipped).
#pragma once

#include <cjson/cJSON.h>

#include "context/selection_records.h"

class LauncherContext;

enum ChooserResult {
  CHOOSER_NO_LIST = 3,
  CHOOSER_LIST_PRINTED = 6,
  CHOOSER_LIST_FAILED = 7,
};

// The node list (`fromLaunch`: asked for by a launch reply); a ChooserResult.
int SelectNode(LauncherContext& context, bool fromLaunch);
// The node-group list; a ChooserResult.
int SelectNodeGroup(LauncherContext& context, bool fromLaunch);
// The shared sessions that can be joined; a ChooserResult.
int ShowJoinList(LauncherContext& context);
// The suspended sessions that can be resumed; a ChooserResult.
int ShowResumeList(LauncherContext& context);
// The sessions a launch reply offers for reuse, `sessions` its array; a ChooserResult.
int ShowReuseList(LauncherContext& context, const cJSON* sessions);
// Fills `row` from one session item of a list (`mode` 2: from a launch reply); -1 when the item
// is skipped.
int ParseSessionRow(const cJSON* item, int mode, SessionRow& row);
