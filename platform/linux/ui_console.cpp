// The console back end: a dialog asked as a form on standard error (the controlling terminal when
// standard output is redirected) and standard input, driving the same dialog procedure as a
// window would.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/linux/ui_back_end.h"
#include "platform/text.h"

namespace platform {
namespace {

void Say(std::wstring_view text) { WritePrompt(EncodeUtf8(text), StandardStream::Error); }

std::wstring WithoutAmpersands(std::wstring text) {
  std::erase(text, L'&');
  return text;
}

// Outside text (a user name from a link) shows its controls as \xNN.
std::wstring Escaped(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      wchar_t hex[8];
      std::swprintf(hex, 8, L"\\x%02X", static_cast<unsigned>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Echo off for one hidden answer, back on at every way out.
class HiddenInput {
 public:
  HiddenInput() {
    bool on = false;
    restore_ = StdinEcho(on) == 0 && on && SetStdinEcho(false) == 0;
  }
  ~HiddenInput() {
    if (restore_) SetStdinEcho(true);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  bool restore_ = false;
};

// One answer line; nothing at the end of input or on a read error.
std::optional<std::wstring> ReadAnswer(bool hidden) {
  std::optional<std::string> line;
  {
    std::optional<HiddenInput> hide;
    if (hidden) hide.emplace();
    if (std::feof(stdin) || std::ferror(stdin)) return std::nullopt;
    line = ReadStdinLine();
    if (line && line->empty() && (std::feof(stdin) || std::ferror(stdin))) line.reset();
  }
  if (hidden) Say(L"\n");
  if (!line) return std::nullopt;
  return DecodeUtf8(*line);
}

class ConsoleBackEnd : public UiBackEnd {
 public:
  void Created(Dialog& dialog) override { live_ = &dialog; }
  void Destroyed(Dialog& dialog) override {
    if (live_ == &dialog) live_ = nullptr;
  }
  void StartTimer(Control&, int, unsigned) override {}
  void StopTimer(Control&, int) override {}
  void CursorPosition(const Control&, int& x, int& y) override {
    x = -1;
    y = -1;
  }

  LoopEnd Run(const bool& quit) override {
    while (!quit) {
      if (live_ == nullptr) return LoopEnd::Failed;
      Command(AskForm(*live_) ? 1 : 2);
    }
    return LoopEnd::Quit;
  }

  void ShowMessage(Dialog*, std::wstring_view text, std::wstring_view caption,
                   MessageIcon) override {
    Say(std::wstring(caption) + L": " + std::wstring(text) + L"\n");
  }

  Answer AskYesNo(std::wstring_view, std::wstring_view) override { return Answer::None; }

 private:
  void Command(int id) {
    DialogEvent command;
    command.kind = DialogEvent::Command;
    command.id = id;
    live_->Deliver(command);
  }

  static bool Reachable(const ControlState* control) {
    return control != nullptr && control->visible && control->enabled;
  }

  // The server form's choice of authentication, as a click on its radio button.
  bool AskAuthentication(Dialog& dialog) {
    for (;;) {
      Say(L"Authentication: a = API key, b = Basic, k = Kerberos [b]: ");
      const std::optional<std::wstring> answer = ReadAnswer(false);
      if (!answer) return false;
      int id = 0;
      if (answer->empty() || *answer == L"b") id = 1001;
      if (*answer == L"a") id = 1000;
      if (*answer == L"k") id = 1002;
      if (id == 0) continue;
      dialog.CheckRadioButton(1000, 1002, id);
      Command(id);
      return true;
    }
  }

  // Asks each field of the form; false at the end of input.
  bool AskForm(Dialog& dialog) {
    Say(std::wstring(dialog.Template().caption) + L"\n");
    if (const ControlState* prompt = dialog.Find(-1)) Say(prompt->text + L"\n");
    if (Reachable(dialog.Find(1000)) && !AskAuthentication(dialog)) return false;
    for (ControlState& control : dialog.Controls()) {
      if (!Reachable(&control)) continue;
      const int id = control.spec->id;
      if (control.spec->kind == ControlKind::Edit) {
        const bool hidden = (control.spec->style & kStylePassword) != 0;
        const ControlState* label = dialog.Find(control.spec->labelId);
        std::wstring question = label != nullptr ? WithoutAmpersands(label->text) : L"";
        if (!hidden && !control.text.empty()) question += L" [" + Escaped(control.text) + L"]";
        Say(question + L" ");
        const std::optional<std::wstring> answer = ReadAnswer(hidden);
        if (!answer) return false;
        if (!answer->empty()) dialog.SetItemText(id, *answer);
      } else if (control.spec->kind == ControlKind::CheckBox) {
        Say(WithoutAmpersands(control.text) + L" [y/N]: ");
        const std::optional<std::wstring> answer = ReadAnswer(false);
        if (!answer) return false;
        dialog.CheckButton(id, *answer == L"y" || *answer == L"Y" || *answer == L"yes");
      }
    }
    return true;
  }

  Dialog* live_ = nullptr;
};

}  // namespace

std::unique_ptr<UiBackEnd> MakeConsoleUiBackEnd() { return std::make_unique<ConsoleBackEnd>(); }

}  // namespace platform
