// Drives the program's real dialogs in tests. The modal-dialog hook shows each
// dialog from its resource with the program's own procedure; once the dialog
// is initialised, the actions queued for its template act on it as a user
// would, and the hook returns what the dialog ended with. A dialog without
// queued actions is cancelled; one that its actions leave open is closed with
// kDialogLeftOpen.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

const INT_PTR kDialogLeftOpen = -100;

// What the actions can do with an open dialog. Every action is synchronous:
// the dialog has handled it when the call returns.
class DialogUser {
 public:
  explicit DialogUser(HWND dialog) : dialog_(dialog) {}
  HWND dialog() const { return dialog_; }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }

  std::string Text(int id) const;
  void SetText(int id, const std::string& text);
  // Types text into an edit character by character, as the keyboard would.
  void Type(int id, const std::string& text);
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);
  // A button press (BN_CLICKED), also for ids such as IDCANCEL.
  void Click(int id);
  // A click on link number `link` of a SysLink control.
  void ClickLink(int id, int link = 0);
  // The Enter key in a control, through the dialog manager.
  void PressEnter(int id);
  // The dialog has ended (EndDialog hides it).
  bool Ended() const;

 private:
  HWND dialog_;
};

using DialogActions = std::function<void(DialogUser&)>;

struct ShownDialog {
  int templateId;
  HWND owner;
  INT_PTR result;
};

class ScriptedDialogs {
 public:
  // Installs the modal-dialog hook (the fixture's SetUp does).
  void Install();
  void Clear();
  // The next dialog of templateId runs these actions.
  void Answer(int templateId, DialogActions actions);
  // Dialogs shown since the last Clear, oldest first.
  const std::vector<ShownDialog>& Shown() const { return shown_; }
  std::vector<int> Templates() const;

 private:
  INT_PTR Run(HINSTANCE instance, int templateId, HWND owner, DLGPROC dialogProc, LPARAM param);

  std::map<int, std::deque<DialogActions>> answers_;
  std::vector<ShownDialog> shown_;
};
