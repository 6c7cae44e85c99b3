/*
 * Runs each hooked modal dialog through DriverProc, which stands in front of the program's own
 * procedure. ScriptedDialogs::Run takes the next actions queued for the template, or a Cancel
 * click when none are queued, and records the showing. It then publishes its RunningDialog through
 * `starting` and calls DialogBoxParamA with DriverProc. DriverProc binds the new handle to that
 * record at its first message, passes messages on with the program's real parameter, and runs the
 * actions at the posted kRunActions inside the modal loop. When the box returns, Run drops the
 * handle's entry and stores the result.
 */
#include "dialog_driver.h"

#include <commctrl.h>

#include "base/shell.h"

namespace {

// Posted to a dialog once it is initialised, so that its actions run inside
// the dialog's own modal loop.
const UINT kRunActions = WM_APP + 0x3A1;

struct RunningDialog {
  DLGPROC dialogProc;
  DialogActions actions;
  LPARAM param;
};

// Dialogs can open dialogs, so more than one can be running.
std::map<HWND, RunningDialog*>& Running() {
  static std::map<HWND, RunningDialog*> running;
  return running;
}
// The record Run is about to show. DriverProc reads it when an unknown handle arrives, which is
// the new dialog's first message. Run restores the outer value afterwards, so a dialog opened by
// another dialog's actions binds to its own record.
RunningDialog* starting = nullptr;

INT_PTR CALLBACK DriverProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto found = Running().find(dialog);
  if (found == Running().end()) found = Running().emplace(dialog, starting).first;
  RunningDialog& run = *found->second;
  if (message == WM_INITDIALOG) {
    // The program's procedure gets the parameter RunModalDialog passes.
    const INT_PTR result = run.dialogProc(dialog, message, wParam, run.param);
    // Posting lets WM_INITDIALOG return first, so the actions run on a fully created dialog,
    // inside the loop of DialogBoxParamA.
    PostMessageA(dialog, kRunActions, 0, 0);
    return result;
  }
  if (message == kRunActions) {
    // The modal loop shows the dialog once its queue is first empty; show it
    // now so that an ended dialog is one that EndDialog has hidden.
    ShowWindow(dialog, SW_SHOW);
    DialogUser user(dialog);
    if (run.actions) run.actions(user);
    // Actions that leave the dialog open still end it, so DialogBoxParamA returns and the hook
    // hands kDialogLeftOpen to the program.
    if (!user.Ended()) EndDialog(dialog, kDialogLeftOpen);
    return TRUE;
  }
  // Every other message, including any sent before WM_INITDIALOG, goes to the program's procedure
  // unchanged.
  return run.dialogProc(dialog, message, wParam, lParam);
}

}  // namespace

std::string DialogUser::Text(int id) const {
  char text[4096] = {};
  // The zeroed buffer gives an empty string when the call fails; longer texts are cut to 4095
  // characters.
  GetDlgItemTextA(dialog_, id, text, sizeof text);
  return text;
}

void DialogUser::SetText(int id, const std::string& text) { SetDlgItemTextA(dialog_, id, text.c_str()); }

void DialogUser::Type(int id, const std::string& text) {
  SetFocus(Item(id));
  // The cast keeps bytes above 0x7F from being sign-extended into wParam; lParam 1 is a repeat
  // count of one.
  for (const char c : text) SendMessageA(Item(id), WM_CHAR, static_cast<unsigned char>(c), 1);
}

bool DialogUser::Checked(int id) const { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }

void DialogUser::SetChecked(int id, bool checked) {
  CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void DialogUser::Click(int id) {
  SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
}

void DialogUser::ClickLink(int id, int link) {
  NMLINK click = {};
  click.hdr.hwndFrom = Item(id);
  click.hdr.idFrom = static_cast<UINT_PTR>(id);
  click.hdr.code = NM_CLICK;
  click.item.iLink = link;
  // Only the link index is set; the link's id and URL fields stay empty.
  SendMessageA(dialog_, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&click));
}

void DialogUser::PressEnter(int id) {
  SetFocus(Item(id));
  MSG key = {};
  key.hwnd = Item(id);
  key.message = WM_KEYDOWN;
  key.wParam = VK_RETURN;
  // Keyboard lParam layout: the low word is a repeat count of one, bits 16 to 23 the scan code.
  key.lParam = 0x001C0001;
  // The dialog manager gets the key first, as it would in a real loop; only a key it does not take
  // reaches the control directly.
  if (!IsDialogMessageA(dialog_, &key)) {
    TranslateMessage(&key);
    DispatchMessageA(&key);
  }
}

// This holds because kRunActions shows the dialog before any action runs.
bool DialogUser::Ended() const { return !IsWindowVisible(dialog_); }

void ScriptedDialogs::Install() {
  SetModalDialogHook([this](HINSTANCE instance, int templateId, HWND owner, DLGPROC dialogProc,
                            LPARAM param) { return Run(instance, templateId, owner, dialogProc, param); });
}

void ScriptedDialogs::Clear() {
  answers_.clear();
  shown_.clear();
}

void ScriptedDialogs::Answer(int templateId, DialogActions actions) {
  answers_[templateId].push_back(std::move(actions));
}

std::vector<int> ScriptedDialogs::Templates() const {
  std::vector<int> ids;
  for (const ShownDialog& dialog : shown_) ids.push_back(dialog.templateId);
  return ids;
}

INT_PTR ScriptedDialogs::Run(HINSTANCE instance, int templateId, HWND owner, DLGPROC dialogProc,
                             LPARAM param) {
  RunningDialog run = {dialogProc, [](DialogUser& user) { user.Click(IDCANCEL); }, param};
  auto queued = answers_.find(templateId);
  // One queued answer is used per showing, first in first out: two Answer calls for one template
  // serve its next two dialogs in order.
  if (queued != answers_.end() && !queued->second.empty()) {
    run.actions = std::move(queued->second.front());
    queued->second.pop_front();
  }
  // An index rather than a reference, since a nested Run pushing onto shown_ can reallocate it.
  const std::size_t index = shown_.size();
  shown_.push_back({templateId, owner, 0});
  INT_PTR result = -1;
  RunningDialog* const outer = starting;
  starting = &run;
  WithCommonControlsContext(
      [&] { result = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, DriverProc, 0); });
  starting = outer;
  // `run` lives on this stack frame, so entries still pointing at it are removed before it goes
  // away.
  for (auto it = Running().begin(); it != Running().end();) {
    if (it->second == &run)
      it = Running().erase(it);
    else
      ++it;
  }
  shown_[index].result = result;
  return result;
}
