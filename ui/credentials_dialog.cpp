// The credentials dialogs: what they show at start, what OK stores, how they end.
#include "ui/credentials_dialog.h"

#include <string>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/resources.h"
#include "ui/logo_header.h"
#include "ui/window_log.h"

namespace {

// Process-wide like the dialog itself: one dialog at a time, main thread only.
bool g_dialogMode = false;
// Set to 1 by a successful OK and to 2 by Cancel or close, before the quit is posted;
// ShowCredentialsDialog returns it after the loop ends.
int g_dialogResult = 0;

// The control id of the prompt text in both templates.
constexpr int kPrompt = -1;

// Truncates to bufferChars - 1 characters, as a NUL-terminated buffer of that size would hold: for
// 500, at most 499 characters. A missing resource gives an empty text.
std::wstring LoadText(unsigned id, size_t bufferChars) {
  std::wstring text = platform::FindResourceString(id).value_or(L"");
  if (text.size() >= bufferChars) text.resize(bufferChars - 1);
  return text;
}

// A web page's link can name the proxy, so the prompt says which host will receive what is
// typed.
std::wstring ProxyPrompt(const LauncherContext& context) {
  std::wstring prompt = LoadText(1009, 500);
  if (!context.proxyHost.empty()) {
    prompt += L"\nProxy: ";
    // Control characters in the host and port are escaped, so that for example a newline in the
    // host cannot break the prompt into further lines.
    prompt += EscapeControls(Utf8ToWide(context.proxyHost));
    if (!context.proxyPort.empty()) {
      prompt += L":";
      prompt += EscapeControls(context.proxyPort);
    }
  }
  return prompt;
}

// Selects one authentication kind, as the user's choice of its radio button does.
void ChooseAuthentication(platform::Dialog& dialog, int id) {
  // Radio ids 1000, 1001 and 1002 are the API key, basic and the third kind. Fields 1003 and 1008
  // follow the API key, 1004 to 1007 follow basic, and the box 1042 is enabled only for the third
  // kind.
  dialog.CheckRadioButton(1000, 1002, id);
  const bool apiKey = id == 1000;
  const bool basic = id == 1001;
  for (int control : {1003, 1008}) dialog.EnableItem(control, apiKey);
  for (int control : {1004, 1006, 1005, 1007}) dialog.EnableItem(control, basic);
  dialog.EnableItem(1042, id == 1002);
  if (apiKey) dialog.FocusItem(1003);
  if (basic) dialog.FocusItem(1004);
}

void Initialise(platform::Dialog& dialog, intptr_t param) {
  // The param is 1 from ShowCredentialsDialog in proxy mode. It fixes the mode for the life of the
  // dialog, and the command handler reads it again for OK and the radio buttons.
  g_dialogMode = param != 0;
  LauncherContext& context = GetLauncherContext();
  dialog.SetItemText(kPrompt, g_dialogMode ? ProxyPrompt(context) : LoadText(65535, 500));
  if (const platform::PixelBuffer* icon = platform::FindImage(108)) dialog.SetSmallIcon(icon);
  if (g_dialogMode) {
    if (!context.proxyUser.empty()) dialog.SetItemText(1004, context.proxyUser);
    if (!context.proxyPassword.empty()) dialog.SetItemText(1006, context.proxyPassword);
    // In proxy mode the fields are enabled directly rather than through ChooseAuthentication. Box
    // 1042 is hidden and disabled, and the proxy branch of StoreDialogCredentials never reads it.
    for (int control : {1004, 1006, 1005, 1007}) dialog.EnableItem(control, true);
    dialog.FocusItem(1004);
    dialog.ShowItem(1042, false);
    dialog.EnableItem(1042, false);
  } else {
    if (!context.userName.empty()) dialog.SetItemText(1004, context.userName);
    // Basic is always preselected, and in server mode only the user name is filled in from the
    // context, never the password.
    ChooseAuthentication(dialog, 1001);
    dialog.ShowItem(1042, true);
    dialog.CheckButton(1042, context.noInitialAuth);
  }
  dialog.FocusItem(1004);
}

// Shows the refusal `textId` with caption `captionId`; always false.
bool Refuse(platform::Dialog& dialog, unsigned textId, unsigned captionId) {
  dialog.ShowMessage(LoadText(textId, 256), LoadText(captionId, 256), platform::MessageIcon::Error);
  return false;
}

CWString ReadField(const platform::Dialog& dialog, int id, bool trimmed) {
  std::wstring text;
  dialog.GetItemText(id, 260, text);
  CWString field(text);
  // User names and keys lose surrounding whitespace, but passwords are kept exactly as typed, so a
  // password of only spaces is accepted.
  if (trimmed) field.TrimLeft().TrimRight();
  return field;
}

}  // namespace

bool StoreDialogCredentials(platform::Dialog& dialog, bool proxyMode) {
  LauncherContext& context = GetLauncherContext();
  if (proxyMode) {
    // The proxy user is stored before the password is checked, so a refusal for an empty password
    // still leaves the typed user in the context.
    CWString user = ReadField(dialog, 1004, true);
    if (user.empty()) return Refuse(dialog, 1014, 1020);
    context.proxyUser = user;
    CWString password = ReadField(dialog, 1006, false);
    if (password.empty()) return Refuse(dialog, 1015, 1020);
    context.SetProxyPassword(std::move(password));
    g_dialogResult = 1;
    return true;
  }
  if (dialog.IsButtonChecked(1001)) {
    // basicAuth is set before the fields are checked, so it keeps its new value even when the
    // entry is refused.
    context.basicAuth = true;
    CWString user = ReadField(dialog, 1004, true);
    if (user.empty()) return Refuse(dialog, 1010, 1019);
    context.SetUserName(std::move(user));
    CWString password = ReadField(dialog, 1006, false);
    if (password.empty()) return Refuse(dialog, 1013, 1019);
    context.SetPassword(std::move(password));
  } else {
    context.basicAuth = false;
    if (dialog.IsButtonChecked(1000)) {
      CWString key = ReadField(dialog, 1003, true);
      if (key.empty()) return Refuse(dialog, 1017, 1018);
      context.SetApiKey(std::move(key));
    } else {
      // With neither basic nor the API key checked, nothing is read and only kerberosAuth is set.
      context.kerberosAuth = true;
    }
  }
  g_dialogResult = 1;
  // This is reached only after success in server mode; the proxy branch returns earlier and leaves
  // noInitialAuth unchanged.
  context.noInitialAuth = dialog.IsButtonChecked(1042);
  return true;
}

bool CredentialsDlgProc(platform::Dialog& dialog, const platform::DialogEvent& event) {
  using platform::DialogEvent;
  switch (event.kind) {
    case DialogEvent::Init:
      Initialise(dialog, event.param);
      // The focus is set already.
      return false;
    case DialogEvent::Command:
      if (event.id == 1) {
        // The dialog is destroyed only after a valid store, and the Destroy event then posts the
        // quit that ends RunUntilQuit; a refusal leaves it open.
        if (StoreDialogCredentials(dialog, g_dialogMode)) dialog.Destroy();
        return true;
      }
      if (event.id == 2) {
        g_dialogResult = 2;
        // Close reaches the Close case below, which sets 2 again and destroys the dialog.
        dialog.Close();
        return true;
      }
      // The radio buttons take effect only in server mode.
      if (event.id >= 1000 && event.id <= 1002 && !g_dialogMode)
        ChooseAuthentication(dialog, event.id);
      return false;
    case DialogEvent::Close:
      g_dialogResult = 2;
      dialog.Destroy();
      return true;
    case DialogEvent::Destroy:
      dialog.PostQuit(0);
      return true;
  }
  return false;
}

int ShowCredentialsDialog(const void*, bool proxyMode) {
  ConnectWindowLog();
  RegisterLogoHeaderClass();
  const wchar_t* whyNot = nullptr;
  platform::Dialog* dialog = nullptr;
  // When there is no back end, no dialog is attempted; this case and a template or creation
  // failure are all logged and count as Cancel.
  if (platform::CurrentUiBackEnd() == platform::UiBackEndKind::None) {
    whyNot = L"no display and no terminal";
  } else {
    const platform::DialogTemplate* found = platform::FindDialogTemplate(proxyMode ? 112 : 510);
    if (found != nullptr)
      dialog = platform::CreateDialog(*found, CredentialsDlgProc, proxyMode ? 1 : 0);
    if (dialog == nullptr) whyNot = L"not created";
  }
  if (dialog == nullptr) {
    Log(1, L"Credentials dialog not shown (%s); taken as Cancel.\n", whyNot);
    return 2;
  }
  dialog->Show();
  int code = 0;
  // A failed loop gives -1; otherwise the result set by OK, Cancel or close is returned.
  if (platform::RunUntilQuit(code) == platform::LoopEnd::Failed) return -1;
  return g_dialogResult;
}
