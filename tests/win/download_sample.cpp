// Shows the main window with a download in progress, for a screenshot: logs
// in with the e-mail and password given as arguments (saved as a kept
// login), selects the owned product whose row begins with the third
// argument and presses Download File. Every question is answered with Yes;
// the finished file is not opened.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "account/account.h"
#include "app/main_window.h"
#include "app/store_session.h"
#include "base/app_message_box.h"
#include "base/shell.h"
#include "resource.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  StoreSession& session = TheSession();
  session.account.customerEmail = argv[1];
  session.account.customerPassword = argv[2];
  SaveCredentials(session.account);
  SetModalDialogHook([](HINSTANCE, int, HWND, DLGPROC, LPARAM) -> INT_PTR { return 0; });
  SetMessageBoxHook([](HWND, const std::string&, const std::string&, UINT) { return IDYES; });
  SetShellOpenHook([](HWND, const std::string&) { return true; });

  const HWND window = CreateMainWindow(GetModuleHandleA(nullptr));
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
  const std::string wanted = std::string("* ") + argv[3];
  for (int row = 0; row < ListView_GetItemCount(list); ++row) {
    char text[256] = {};
    ListView_GetItemText(list, row, 0, text, sizeof text);
    if (std::string(text).compare(0, wanted.size(), wanted) != 0) continue;
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    break;
  }
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_DOWNLOAD_FILE, BN_CLICKED), 0);
  return RunMessageLoop();
}
