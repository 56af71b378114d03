// What a back end does for the dialog core: show windows, run the loop, put questions.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui.h"
#include "platform/yes_no_question.h"

namespace platform {

class UiBackEnd {
 public:
  virtual ~UiBackEnd() = default;
  // The dialog's controls exist and Init has run; it is not shown yet.
  virtual void Created(Dialog&) {}
  // The dialog is to be shown.
  virtual void Shown(Dialog&) {}
  // Code changed control `id` (text, state, focus); the window follows without an event.
  virtual void Changed(Dialog&, int /*id*/) {}
  // The control's pixels are to be shown again, painted first when invalid (soon, not now).
  virtual void Repaint(Control&) {}
  // The dialog's window goes.
  virtual void Destroyed(Dialog&) {}
  virtual void StartTimer(Control& control, int id, unsigned ms) = 0;
  virtual void StopTimer(Control& control, int id) = 0;
  // The cursor in the control's client coordinates.
  virtual void CursorPosition(const Control& control, int& x, int& y) = 0;
  // Plays user actions until `quit` is set; Failed when retrieval fails.
  virtual LoopEnd Run(const bool& quit) = 0;
  // A modal message box with OK, owned by `owner` (null: none).
  virtual void ShowMessage(Dialog* owner, std::wstring_view text, std::wstring_view caption,
                           MessageIcon icon) = 0;
  // The Yes/No question, No the default.
  virtual Answer AskYesNo(std::wstring_view caption, std::wstring_view text) = 0;
};

// The back end of this process, chosen on first use; null when none can be shown.
UiBackEnd* ChosenUiBackEnd();

// Reports `text` at `level` through the reporter set by SetUiReporter.
void ReportUi(int level, std::wstring_view text);

// Makes `backEnd` the chosen script back end, replacing any.
void UseUiScriptBackEnd(std::unique_ptr<UiBackEnd> backEnd);

// The back ends.
std::unique_ptr<UiBackEnd> MakeConsoleUiBackEnd();
std::unique_ptr<UiBackEnd> MakeScriptUiBackEnd(const std::string& scriptPath);
// The window module's back end; null (reported) when it does not load or no display opens.
std::unique_ptr<UiBackEnd> MakeGtkUiBackEnd();

}  // namespace platform
