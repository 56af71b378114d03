// Plain records of chosen sessions, nodes and node groups, and what web login reads.
#pragma once

#include <vector>

#include "foundation/wide_string.h"

struct SessionRow {
  CWString id;
  CWString userName;
  CWString node;
  int display = 0;
  int sharingState = 0;
  int status = 0;
  CWString suspendDescription;
  CWString profileName;
  CWString lastSuspended;
  CWString startTimestamp;
};

struct NodeRow {
  CWString id;
};

struct NodeGroupRow {
  CWString id;
};

struct LoginContext {
  CWString first;
  CWString second;
  CWString third;
  std::vector<CWString> cookieTokens;
};
