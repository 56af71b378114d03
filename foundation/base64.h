// Base64 (RFC 4648 alphabet) for signatures and launch-link values.
#pragma once

#include <string>
#include <string_view>

// Standard padded Base64 of `bytes` on one line (no line breaks); "" for no bytes.
std::string Base64Encode(std::string_view bytes);

// The bytes of Base64 `text`: ASCII white space and "=" are skipped wherever they stand,
// leftover bits are dropped; any other character outside the alphabet gives "".
std::string Base64Decode(std::wstring_view text);
