// Bracketed item lists, cut in one linear scan (a regular-expression engine that recurses per
// character would overflow the stack on a long item).
#include "foundation/bracket_list.h"

std::vector<std::string> SplitBracketList(std::string_view text) {
  std::vector<std::string> items;
  size_t open = text.find('[');
  while (open != std::string_view::npos) {
    const size_t close = text.find_first_of("[]", open + 1);
    if (close == std::string_view::npos) break;
    if (text[close] == '[') {
      // A nearer "[" is the only place a match can start now.
      open = close;
      continue;
    }
    if (close > open + 1) items.emplace_back(text.substr(open + 1, close - open - 1));
    open = text.find('[', close + 1);
  }
  return items;
}
