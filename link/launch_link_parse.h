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
