// Cutting a list written as bracketed items ("[one][two]") into its items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text of each successive "[...]" that holds at least one character and no bracket, in
// order; text outside such pairs is ignored ("[a[b]]" gives "b", "[]" nothing). One pass over
// the text, so any length is safe.
std::vector<std::string> SplitBracketList(std::string_view text);
