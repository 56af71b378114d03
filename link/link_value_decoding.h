// How a launch link's protocol parts, proxies and site URL are decoded: "%7B"/"%7D" braces,
// "enc{Base64 of UTF-8}" and "{text}".
#pragma once

#include "foundation/wide_string.h"

// Every "%7B" becomes "{", then every "%7D" "}" (upper case only). Then a text beginning with
// "enc" gives the UTF-8 text of the Base64 between its first "{" and the next "}" ("" when
// either is missing); else a "{" gives the text up to the next "}" ("" without one); else the
// text as it now stands.
CWString DecodeLinkValue(const CWString& value);

// A decoded proxy value: "none" (any case) becomes "direct://", "" becomes "system://".
CWString ApplyProxyWords(const CWString& decoded);
