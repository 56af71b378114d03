// Session list items: which qualify for a join or resume list, and reading one into a SessionRow.
// Members are found by name in any ASCII case, the first match counting; nothing but the log of
// a skipped item is touched.
#pragma once

#include <cjson/cJSON.h>

#include "context/selection_records.h"

// Reading modes of ParseSessionRow.
enum SessionRowMode {
  SESSION_ROW_RESUME = 0,
  SESSION_ROW_JOIN = 1,
  SESSION_ROW_REPLY = 2,
};

// Removes and deletes, in one walk, every item of `array` that does not qualify: kept are items
// with status 3 when `resume`, and with status 2, 3 or 4 and sharing state 1 when `join`.
void FilterSessionList(cJSON* array, bool join, bool resume);

// Fills `row` from one session item (`mode` a SessionRowMode): 1 read, 0 no item, -1 skipped
// (the reason logged at level 1).
int ParseSessionRow(const cJSON* item, int mode, SessionRow& row);
