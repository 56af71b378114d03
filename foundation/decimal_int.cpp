// Clamped decimal reading.
#include "foundation/decimal_int.h"

#include "foundation/integer_text.h"

// Base 10 through the shared clamped reader.
int ReadDecimalInt(std::wstring_view text) { return ReadClampedInt(text, 10); }
