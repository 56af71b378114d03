// Proxy URLs, user:password texts and header tokens as log lines may show them.
#pragma once

#include <string_view>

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

// A header line of a token list as the log shows it without debugVerbose: its text up to and
// including the first ":", a blank and 20 asterisks; 20 asterisks alone without ":". Masking a
// masked line changes nothing.
CAString MaskHeaderToken(std::string_view line);
