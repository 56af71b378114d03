// Splitting a launch link into its undecoded parts.
#pragma once

#include <cstddef>

#include "context/launch_url_params.h"
#include "foundation/wide_string.h"

// Splits any text into a record: scheme before "://", authority up to the next "/" (host and
// port), path up to "?", then the "&"-separated query items matched against the link keys.
// Judges nothing and decodes nothing.
LaunchUrlParams ParseLaunchUrl(CWString link);

// Where ParseLaunchUrl's query begins in `link` (its length when there is none).
size_t LinkQueryStart(const CWString& link);

// The scheme of a text that reads as a link: letters, then letters, digits, "+", "-" or ".",
// then "://". "" for any other text, a command line among them.
CWString LinkScheme(const CWString& text);

// True for a text that reads as a link of a scheme other than qor12 and qorsr12 (same case).
bool IsForeignLink(const CWString& text);
