#include "dialog_driver.h"

#include "app/shell.h"

namespace {

const UINT kRunScript = WM_APP + 0x51;

DLGPROC realProc = nullptr;
DialogScript currentScript;

INT_PTR CALLBACK DrivenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunScript) {
    if (currentScript) currentScript(dialog);
    return TRUE;
  }
  const INT_PTR result = realProc(dialog, message, wParam, lParam);
  // The script runs once the dialog's own loop is running.
  if (message == WM_INITDIALOG) PostMessageA(dialog, kRunScript, 0, 0);
  return result;
}

}  // namespace

void DriveModalDialogs(DialogScript script, std::vector<int>* shownIds) {
  currentScript = std::move(script);
  SetModalDialogHook([shownIds](HINSTANCE instance, int templateId, HWND owner, DLGPROC proc) {
    if (shownIds) shownIds->push_back(templateId);
    realProc = proc;
    INT_PTR result = -1;
    WithCommonControlsContext([&] {
      result = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, DrivenDialogProc, 0);
    });
    return result;
  });
}

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
