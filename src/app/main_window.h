// The main window: a modeless dialog (resource 1114) and the message loop.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

struct StoreSession;

// Creates the main window hidden; its initialisation runs the startup
// sequence. nullptr when the dialog cannot be created.
HWND CreateMainWindow(HINSTANCE instance);

// Runs until the quit message; returns the process exit code.
int RunMessageLoop();

// Enables or disables the main window's controls with these ids.
void EnableControls(HWND window, std::initializer_list<int> ids, bool enable);

// Switches the right-hand panel between the owned-product layout and the
// shopping layout.
void ShowOwnedProductControls(const StoreSession& session, bool owned);

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
