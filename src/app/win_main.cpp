// Process entry of the Kestrum Agent.
#include <windows.h>

#include "app/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  const HWND window = CreateMainWindow(instance);
  if (!window) return 1;
  ShowWindow(window, showCommand);
  return RunMessageLoop();
}
