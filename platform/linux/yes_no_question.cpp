// The Yes/No question at the console and through the window back end.
#include "platform/yes_no_question.h"

#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/linux/ui_back_end.h"
#include "platform/text.h"

namespace platform {
namespace {

// Only ASCII capitals are folded, so "Y", "YES" and "Yes" count as yes; any other text, including
// one with blanks around it, counts as no.
bool IsYes(std::string line) {
  for (char& c : line) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return line == "y" || line == "yes";
}

}  // namespace

Answer AskYesNoOnConsole(std::wstring_view text) {
  WritePrompt(EncodeUtf8(text) + " [y/N] ");
  const std::optional<std::string> line = ReadStdinLine();
  // A failed read or end of input gives No, just like any other answer, matching the capital N in
  // the prompt.
  return line && IsYes(*line) ? Answer::Yes : Answer::No;
}

Answer AskYesNoInWindow(std::wstring_view caption, std::wstring_view text) {
  UiBackEnd* backEnd = ChosenUiBackEnd();
  // When no window back end was chosen, the result is None rather than No.
  return backEnd != nullptr ? backEnd->AskYesNo(caption, text) : Answer::None;
}

}  // namespace platform
