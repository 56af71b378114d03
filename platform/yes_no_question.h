// A Yes/No question put to the user: at the console, or in a window of the chosen back end.
#pragma once

#include <string_view>

namespace platform {

enum class Answer { Yes, No, None };

// Writes `text` and " [y/N] " as a prompt (WritePrompt) and reads one line from standard input (up
// to a line feed or the end of input): "y" or "yes" in any case is yes, anything else no.
Answer AskYesNoOnConsole(std::wstring_view text);

// Shows the question in a window with Yes and No (No the default) through the chosen back end;
// None when no window can be shown (the console and no back end).
Answer AskYesNoInWindow(std::wstring_view caption, std::wstring_view text);

}  // namespace platform
