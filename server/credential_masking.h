// Proxy URLs and user:password texts as log lines may show them.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Every user + ":" + password in `text` with the password as asterisks; the count replaced.
int ReplaceUrlPassword(CWString& text, const CWString& user, const CWString& password);

// A URL holding "@" whose password (ParseUrl) is not empty has every user + ":" + password
// replaced by user + ":" and one "*" per password character; any other text stays.
CWString MaskUrlPassword(const CWString& text);

// `text` unchanged with debugVerbose. Else, `urlForm` (a proxy URL holding "@"): each
// "user:password" of the URL's own credentials with the password as one "*" per character;
// pair form (holding ":"): everything after the first ":" up to the last "@" (or the end) as
// "*"s. Other texts unchanged.
CWString MaskCredentials(const LauncherContext& context, const CWString& text, bool urlForm);
