// Splitting a launch link into its undecoded parts, and hiding the link's secrets for the log
// and for messages.
#pragma once

#include <string_view>

#include "foundation/wide_string.h"
#include "launcher/launch_url_params.h"

// What a masked secret reads as: 20 asterisks.
inline constexpr std::wstring_view kMaskedSecret = L"********************";

// Splits any text into a record: scheme before "://", authority up to the next "/" (host and
// port), path up to "?", then the "&"-separated query items matched against the link keys.
// Judges nothing and decodes nothing.
LaunchUrlParams ParseLaunchUrl(CWString link);

// The text unchanged with `debugVerbose`; otherwise, in each query item as ParseLaunchUrl
// finds them, the non-empty 3rd and 4th "/"-parts of a "protocol=" value (token and login)
// and a whole "qor_proxy="/"qorlauncher_proxy=" value holding "@" or beginning "enc" become
// kMaskedSecret. Every other character stays.
CWString MaskLinkSecrets(const CWString& text, bool debugVerbose);
