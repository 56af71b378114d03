// URLs, proxy URLs, user:password texts and header tokens as the log and messages show them.
#pragma once

#include <string_view>

#include "foundation/wide_string.h"

class LauncherContext;

// Every user + ":" + password in `text` with the password as asterisks; the count replaced.
int ReplaceUrlPassword(CWString& text, const CWString& user, const CWString& password);

// `text` with the password of every "scheme://user:password@" and of every white-space
// separated word "user:password@host[:port]" (no scheme; host a name or a bracketed address)
// as one "*" per character, up to the last "@" before the first "/"; further copies of such a
// "user:password" (user not empty) are masked too. The same holds for credentials spelled with
// "%XX" escapes (even escaped more than once): every character spelling the password becomes
// "*". Texts without such credentials stay.
CWString MaskUrlPassword(const CWString& text);

// A text that is one URL value as a whole (an argument, a proxy setting), where a blank or "/"
// may be part of its password: as MaskUrlPassword shows it, and when its last "@" (after the
// first "://", else the start) is followed by a host[:port] and the end or a path, and no "?",
// "#" or "://" comes before it, everything between the first ":" and that "@" as "*"s.
CWString MaskUrlValue(const CWString& value);

// `text` unchanged with debugVerbose. Else, `urlForm`: as MaskUrlValue shows it, except a
// single word without "://" ending in "@" (a proxy value without its host), whose text between
// its first ":" and that "@" is masked; pair form (holding ":"): everything after the first ":"
// as "*"s, an "@" in it being part of the password. Other texts unchanged.
CWString MaskCredentials(const LauncherContext& context, const CWString& text, bool urlForm);

// A URL for a message or the log: its password masked unless debugVerbose, then its control
// characters escaped (EscapeControls).
CWString UrlForLog(const LauncherContext& context, const CWString& url);

// A header line of a token list as the log shows it without debugVerbose: its text up to and
// including the first ":", a blank and 20 asterisks; 20 asterisks alone without ":". Masking a
// masked line changes nothing.
CAString MaskHeaderToken(std::string_view line);
