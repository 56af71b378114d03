// The C runtime's split of a command line's argument text.
#include "platform/child_process.h"

namespace platform {

// Splits as the C runtime does: spaces and tabs end an argument only outside quotes, and a run of
// backslashes counts only before a quote. For example `a\\"b c"` gives the single argument `a\b
// c`: the two backslashes become one, and the quote that follows switches quoting on.
std::vector<std::wstring> SplitArgumentText(std::wstring_view text) {
  std::vector<std::wstring> arguments;
  size_t i = 0;
  const size_t n = text.size();
  auto isBlank = [&](size_t at) { return text[at] == L' ' || text[at] == L'\t'; };
  for (;;) {
    while (i < n && isBlank(i)) ++i;
    if (i == n) return arguments;
    std::wstring argument;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(i))) {
      size_t backslashes = 0;
      while (i < n && text[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i == n || text[i] != L'"') {
        argument.append(backslashes, L'\\');
        // Backslashes that are not before a quote stay as written. The character itself is taken
        // only when there were none, because a non-quote character after backslashes is read on
        // the next pass of the loop.
        if (backslashes == 0) argument.push_back(text[i++]);
        continue;
      }
      // An even run (2n backslashes) before a quote gives n backslashes and switches quoting; an
      // odd run (2n+1) gives n backslashes and a literal quote.
      argument.append(backslashes / 2, L'\\');
      if (backslashes % 2 == 1) {
        argument.push_back(L'"');
      } else if (quoted && i + 1 < n && text[i + 1] == L'"') {
        argument.push_back(L'"');
        ++i;
      } else {
        quoted = !quoted;
      }
      ++i;
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace platform
