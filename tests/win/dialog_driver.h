// Runs the program's modal dialogs for real and hands each one, once it is
// initialised, to a test script that inspects it and presses its buttons.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

using DialogScript = std::function<void(HWND dialog)>;

// From now on RunModalDialog shows the real dialog and runs script on it;
// the ids of the dialogs shown are added to shownIds. The script must end
// the dialog (press its buttons). Cleared by SetModalDialogHook(nullptr).
void DriveModalDialogs(DialogScript script, std::vector<int>* shownIds);

// Clicks a button the way the mouse does (BM_CLICK), synchronously.
void Click(HWND dialog, int id);
