// Node, node-group and session lists printed for an outside chooser.
//
// Until the lists land these are seams: each logs that it is not available, prints nothing and
// returns CHOOSER_NO_LIST.
#pragma once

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
