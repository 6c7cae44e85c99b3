/*
 * Sends modal dialogs and shell opens through replaceable hooks kept in function-local statics, so
 * tests install a hook and clear it by setting an empty one. Without a hook, dialogs run inside an
 * activation context built once from the program's manifest resource. Clipboard placement and
 * centring a dialog over its owner are plain Win32 sequences.
 */
#include "base/shell.h"

#include <shellapi.h>

#include <cstring>

namespace {

ModalDialogHook& DialogHook() {
  // Built on first use, so setting a hook from another file's static setup cannot find it
  // unconstructed.
  static ModalDialogHook hook;
  return hook;
}

ShellOpenHook& OpenHook() {
  static ShellOpenHook hook;
  return hook;
}

// The activation context built from the program's manifest (resource 1),
// which selects version 6 of the common controls.
HANDLE CommonControlsContext() {
  // The lambda runs only on the first call. A failed CreateActCtxA returns INVALID_HANDLE_VALUE,
  // which every later call then sees.
  static HANDLE context = [] {
    ACTCTXA request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = GetModuleHandleA(nullptr);
    request.lpResourceName = MAKEINTRESOURCEA(1);
    return CreateActCtxA(&request);
  }();
  return context;
}

}  // namespace

void WithCommonControlsContext(const std::function<void()>& fn) {
  ULONG_PTR cookie = 0;
  const HANDLE context = CommonControlsContext();
  // fn runs even when the context could not be entered; deactivation follows only a successful
  // activation.
  const bool entered = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie);
  fn();
  if (entered) DeactivateActCtx(0, cookie);
}

void SetModalDialogHook(ModalDialogHook hook) { DialogHook() = std::move(hook); }

INT_PTR RunModalDialog(HINSTANCE instance, int templateId, HWND owner, DLGPROC dialogProc, LPARAM param) {
  // A set hook replaces the dialog entirely, and no window is created.
  if (DialogHook()) return DialogHook()(instance, templateId, owner, dialogProc, param);
  INT_PTR result = -1;
  WithCommonControlsContext(
      [&] { result = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, dialogProc, param); });
  return result;
}

void SetShellOpenHook(ShellOpenHook hook) { OpenHook() = std::move(hook); }

bool ShellOpen(HWND owner, const std::string& target) {
  if (OpenHook()) return OpenHook()(owner, target);
  const HINSTANCE result = ShellExecuteA(owner, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteA reports success with a value above 32; smaller values are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool PlaceOnClipboard(HWND owner, const std::string& text) {
  if (!OpenClipboard(owner)) return false;
  bool placed = false;
  if (EmptyClipboard()) {
    // One more byte for the NUL that CF_TEXT text ends with.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
      if (void* bytes = GlobalLock(memory)) {
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        placed = SetClipboardData(CF_TEXT, memory) != nullptr;
      }
      // The clipboard owns the memory only once it took it.
      if (!placed) GlobalFree(memory);
    }
  }
  // Reached on every path after a successful open, so the clipboard is released to other programs.
  CloseClipboard();
  return placed;
}

HWND CentreOverParent(HWND dialog) {
  HWND owner = GetParent(dialog);
  if (!owner) owner = GetDesktopWindow();
  RECT ownerRect = {};
  RECT dialogRect = {};
  GetWindowRect(owner, &ownerRect);
  GetWindowRect(dialog, &dialogRect);
  const int width = dialogRect.right - dialogRect.left;
  const int height = dialogRect.bottom - dialogRect.top;
  // An owner spanning 0 to 800 and a 200-wide dialog give left 300.
  const int left = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
  const int top = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
  SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return owner;
}
