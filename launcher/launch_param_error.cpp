// Names of the command-line parse results.
#include "launcher/launch_param_error.h"

// Each named code maps to its enumerator spelled as text. Codes with no case here, namely 0, the
// two prompt codes 7 and 9, 11 and anything out of range, fall to the default and yield "". A
// caller must therefore read "" as "no name to show". The returned pointers are string literals,
// valid for the whole run.
const char* LaunchParamErrorName(int code) {
  switch (code) {
    case ERROR_URL:
      return "ERROR_URL";
    case ERROR_ACTION:
      return "ERROR_ACTION";
    case ERROR_PROFILEID:
      return "ERROR_PROFILEID";
    case ERROR_TOKEN:
      return "ERROR_TOKEN";
    case ERROR_CURL:
      return "ERROR_CURL";
    case ERROR_BASICAUTH_EMPTY:
      return "ERROR_BASICAUTH_EMPTY";
    case ERROR_SESSIONID:
      return "ERROR_SESSIONID";
    case ERROR_PROXYAUTH_EMPTY:
      return "ERROR_PROXYAUTH_EMPTY";
    case ERROR_PROXYHOST_INVALID:
      return "ERROR_PROXYHOST_INVALID";
    case ERROR_LAUNCHERPROXYHOST_INVALID:
      return "ERROR_LAUNCHERPROXYHOST_INVALID";
    case ERROR_AUTOREGISTER_FULLNAME_EMPTY:
      return "ERROR_AUTOREGISTER_FULLNAME_EMPTY";
    case ERROR_AUTOREGISTER_EMAIL_EMPTY:
      return "ERROR_AUTOREGISTER_EMAIL_EMPTY";
    case ERROR_VERSION_EMPTY:
      return "ERROR_VERSION_EMPTY";
    case ERROR_KEYAUTH_INVALID:
      return "ERROR_KEYAUTH_INVALID";
    case ERROR_HEADERAUTH_INVALID:
      return "ERROR_HEADERAUTH_INVALID";
    case ERROR_PROXYHEADERAUTH_INVALID:
      return "ERROR_PROXYHEADERAUTH_INVALID";
    default:
      return "";
  }
}

// Only codes 17-19 carry a reason; every other code, named or not, returns "". Each reason names
// the switch whose value was refused, so a new header-value code needs a case here as well as one
// in LaunchParamErrorName.
const char* LaunchParamErrorReason(int code) {
  switch (code) {
    case ERROR_KEYAUTH_INVALID:
      return "The -keyauth value holds a control character other than TAB, or bytes that are "
             "not UTF-8.";
    case ERROR_HEADERAUTH_INVALID:
      return "The -headerauth value holds a control character other than TAB, or bytes that "
             "are not UTF-8.";
    case ERROR_PROXYHEADERAUTH_INVALID:
      return "The -proxyheaderauth value holds a control character other than TAB, or bytes "
             "that are not UTF-8.";
    default:
      return "";
  }
}
