// Every message, question and error of the program is shown through
// AppMessageBox: the program's own box, built in memory, with caller-chosen
// button captions, an optional "don't show again" check box, a time-out and
// Ctrl+C copying. Tests answer it through its hook.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/message_box_rules.h"

// Extras of one call; copied on entry, so the caller's record is not kept.
struct MessageBoxOptions {
  int timeoutSeconds = 0;   // the box ends by itself with kResultTimedOut
  int disabledSeconds = 0;  // the buttons answer only after this
  unsigned options = 0;     // kBoxNewerStyle, kBoxNarrowText
  LPCSTR icon = nullptr;    // a resource id or name of the program's icon instead of the style's
  DWORD helpContext = 0;    // sent with WM_HELP to the owner by the Help button
  COLORREF textColour = static_cast<COLORREF>(-1);        // -1: the system's
  COLORREF backgroundColour = static_cast<COLORREF>(-1);  // -1: the system's
  // Where a ticked check box's answer is remembered; nothing is remembered
  // without a key name.
  char rememberKey[260] = {};
  int rememberNumber = 0;
  // With useCallerCaptions, each non-empty caption replaces its slot's
  // (cut to 99 characters).
  bool useCallerCaptions = false;
  char captions[kCaptionSlotCount][260] = {};
};

// Shows a message and returns the button chosen (IDOK, IDYES, ...). With a
// check box that was ticked, the result also carries that check box's style
// bit, and that whole value is what a remembered answer returns later. An
// empty caption shows "Error"; no owner means the last active popup of the
// active window.
int AppMessageBox(const MessageBoxOptions* options, HWND owner, const std::string& text,
                  const std::string& caption, UINT style);

// Replaces how messages are shown: the hook sees every call (the caption
// already defaulted) and answers it; no box appears. An empty hook restores
// the real box.
using MessageBoxHook =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT style)>;
void SetMessageBoxHook(MessageBoxHook hook);

// For tests of the real box: called once the box is on screen, with the
// sound it played (the MessageBeep type) or -1 when it played none. The box
// is driven by posting or sending it messages.
using MessageBoxShownHook = std::function<void(HWND box, int sound)>;
void SetMessageBoxShownHook(MessageBoxShownHook hook);

// A text for a multi-line edit control, with line breaks added where its
// lines are so long that wrapping them would hold the window up.
std::string EditControlText(const std::string& text);

// Control ids inside the box; buttons use their result as id.
const int kBoxIconId = 1000;
const int kBoxTextId = 1001;
const int kBoxCheckBoxId = 1002;
