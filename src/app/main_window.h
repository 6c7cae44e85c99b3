// The main window: a modeless dialog (resource 1114) and the message loop.
#pragma once

#include <windows.h>

// Creates the main window hidden; its initialisation runs the startup
// sequence. nullptr when the dialog cannot be created.
HWND CreateMainWindow(HINSTANCE instance);

// Runs until the quit message; returns the process exit code.
int RunMessageLoop();

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
