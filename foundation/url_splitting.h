// Small text tools shared by the link parser and the URL handling: cutting at a delimiter,
// the port of a host:port text, splitting at one character, and taking a URL apart.
// None of them fails: an absent delimiter or part gives an empty result.
#pragma once

#include <string_view>
#include <vector>

#include "foundation/wide_string.h"

// The parts of an ordinary URL as ParseUrl takes it apart.
struct UrlParts {
  CWString query;   // never filled: a query stays part of `path`
  CWString path;    // from the first "/" after the authority to the end, query included
  CWString scheme;  // the text before "://"
  CWString host;    // a bracketed address keeps its brackets
  CWString port;    // raw text after the host's ":", not converted
  CWString user;
  CWString password;
};

// Found: returns the text before the first `delimiter` and leaves the text after it in
// `source`. Not found: returns "" and leaves `source` unchanged.
CWString SplitBefore(CWString& source, std::wstring_view delimiter);

// Found: returns the text after the first `delimiter` and leaves the text before it in
// `source`. Not found: returns "" and leaves `source` unchanged.
CWString SplitAfter(CWString& source, std::wstring_view delimiter);

// Cuts `hostPort` at its first ":" (keeping the host) and reads the rest with ReadDecimalInt;
// 0 without ":" or without digits.
int PortFromHostPort(CWString& hostPort);

// Appends the pieces of `text` between `separator`s to `pieces` and returns it: "" gives no
// piece, a final separator no empty piece after it, "&&" and a leading "&" an empty piece.
std::vector<CWString>& SplitStringInto(const CWString& text, wchar_t separator,
                                       std::vector<CWString>& pieces);

// A new vector filled by SplitStringInto.
std::vector<CWString> SplitString(const CWString& text, wchar_t separator);

// Takes a UTF-8 URL apart at byte positions (the delimiters are ASCII); each part is then
// converted from UTF-8. The user information ends at the last "@" of the authority and the
// password starts after its first ":".
UrlParts ParseUrl(std::string_view url);
