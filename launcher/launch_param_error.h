// The results of the command-line parse and the names under which they are reported.
#pragma once

enum LaunchParamError {
  ERROR_NONE = 0,
  ERROR_URL = 1,
  ERROR_ACTION = 2,
  ERROR_PROFILEID = 3,
  ERROR_TOKEN = 4,
  ERROR_CURL = 5,
  ERROR_BASICAUTH_EMPTY = 6,
  ERROR_CREDENTIALS_NEEDED = 7,  // answered with a user-name and password prompt
  ERROR_SESSIONID = 8,
  ERROR_PROXYCREDENTIALS_NEEDED = 9,  // answered with a proxy-credentials prompt
  ERROR_PROXYAUTH_EMPTY = 10,
  ERROR_UNNAMED = 11,  // reported with an empty name
  ERROR_PROXYHOST_INVALID = 12,
  ERROR_LAUNCHERPROXYHOST_INVALID = 13,
  ERROR_AUTOREGISTER_FULLNAME_EMPTY = 14,
  ERROR_AUTOREGISTER_EMAIL_EMPTY = 15,
  ERROR_VERSION_EMPTY = 16,
  // A value that goes into a request header holds CR, LF or NUL.
  ERROR_KEYAUTH_INVALID = 17,
  ERROR_HEADERAUTH_INVALID = 18,
  ERROR_PROXYHEADERAUTH_INVALID = 19,
};

// The "ERROR_*" name shown for `code`: the names of 1-6, 8, 10 and 12-19; "" for every other
// value (the two prompt values, 0, 11 and anything outside 0-19 included).
const char* LaunchParamErrorName(int code);

// Why the parse refused, for the codes whose name alone does not say it (17-19); else "".
const char* LaunchParamErrorReason(int code);
