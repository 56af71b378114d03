// A Yes/No question put to the user: at the console, or in a window through a replaceable back
// end (tests script the answer; the windowing back end installs itself).
#pragma once

#include <string_view>

namespace platform {

enum class Answer { Yes, No, None };

// Writes `text` and " [y/N] " to standard output and reads one line from standard input (up to
// a line feed or the end of input): "y" or "yes" in any case is yes, anything else no.
Answer AskYesNoOnConsole(std::wstring_view text);

// Shows the question in a window with Yes and No; None when no window can be shown.
Answer AskYesNoInWindow(std::wstring_view caption, std::wstring_view text);

using WindowQuestion = Answer (*)(std::wstring_view caption, std::wstring_view text);

// Replaces the window back end; null restores the default, which answers None.
void SetWindowQuestion(WindowQuestion backEnd);

}  // namespace platform
