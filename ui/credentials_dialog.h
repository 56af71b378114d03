// The server and proxy credentials dialogs shown outside command-line mode, with their banner.
#pragma once

#include "platform/ui.h"

// Shows the proxy (`proxyMode`) or server credentials dialog and runs its loop until it ends;
// `instance` is unused (the resources are the program's). 1 confirmed (credentials stored in
// the context), 2 cancelled or closed, or no dialog could be shown (logged), -1 message
// retrieval failed.
int ShowCredentialsDialog(const void* instance, bool proxyMode);

// The procedure of both dialogs: initialisation, commands, close and destroy.
bool CredentialsDlgProc(platform::Dialog& dialog, const platform::DialogEvent& event);

// Validates the dialog's fields and stores them in the context; false, after a message box
// owned by the dialog, when the dialog must stay open.
bool StoreDialogCredentials(platform::Dialog& dialog, bool proxyMode);
