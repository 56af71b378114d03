// The old-manifest question and where it is asked.
#include "ui/trust_question.h"

#include "context/launcher_context.h"
#include "context/result_text.h"
#include "foundation/log_write.h"
#include "platform/console.h"
#include "platform/yes_no_question.h"
#include "ui/window_log.h"

bool AskToTrustOldManifest(const LauncherContext& context, const CWString& site) {
  CWString text;
  text.Format(
      L"This Velantis Session has an old manifest format that is not secure.\n\nIf you trust "
      L"the site %s, then you can continue to launch using it otherwise press No to abort the "
      L"launch.",
      site);
  platform::Answer answer = platform::Answer::None;
  // Command-line mode skips the window. Otherwise a None answer means the window question could
  // not be shown, and the console is tried next.
  if (!context.commandLineMode) {
    ConnectWindowLog();
    answer = platform::AskYesNoInWindow(L"Velantis Client Launcher", text);
  }
  if (answer == platform::Answer::None) {
    // Command-line mode asks at the console even when input is no terminal; empty input then gives
    // No.
    if (context.commandLineMode || platform::IsTerminal(platform::StandardStream::Input)) {
      answer = platform::AskYesNoOnConsole(text);
    } else {
      // Nobody could be asked: the question and its outcome still reach the user.
      CWString shown = text;
      shown.append(L"\nNo answer could be obtained; taken as No.\n");
      PrintResultText(1, shown);
      Log(1, L"No answer could be obtained; taken as No.\n");
      answer = platform::Answer::No;
    }
  }
  // Every answer other than Yes, including None from the console, counts as No.
  return answer == platform::Answer::Yes;
}
