// The program's instance and its main window: what every subsystem needs to
// load a dialog and to own its messages.
#pragma once

#include <windows.h>

struct AppWindow {
  HINSTANCE instance = nullptr;
  HWND mainWindow = nullptr;
};
