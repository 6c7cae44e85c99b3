// Modal dialogs and the shell. Each goes through one replaceable function so
// that tests can drive dialogs and capture opened addresses.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Shows dialog resource templateId modally under the common-controls 6
// context; returns what the dialog ended with, or -1 when it could not be
// created. param reaches the procedure with WM_INITDIALOG (a dialog's Args).
INT_PTR RunModalDialog(HINSTANCE instance, int templateId, HWND owner, DLGPROC dialogProc, LPARAM param = 0);
using ModalDialogHook =
    std::function<INT_PTR(HINSTANCE instance, int templateId, HWND owner, DLGPROC dialogProc, LPARAM param)>;
void SetModalDialogHook(ModalDialogHook hook);

// Opens an address or a file with the shell verb "open"; false on failure.
bool ShellOpen(HWND owner, const std::string& target);
using ShellOpenHook = std::function<bool(HWND owner, const std::string& target)>;
void SetShellOpenHook(ShellOpenHook hook);

// Centres a dialog over its owner (the desktop when it has none) and returns
// that window; the account dialogs, which have no owner window, own the
// dialogs they open in turn by it.
HWND CentreOverParent(HWND dialog);

// Puts text alone on the clipboard as CF_TEXT; false when it was not placed.
bool PlaceOnClipboard(HWND owner, const std::string& text);

// Runs fn with the common-controls 6 activation context entered, when it can be.
void WithCommonControlsContext(const std::function<void()>& fn);
