// Every message, question and error of the program is shown through
// AppMessageBox; tests answer it through its hook.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

struct MessageBoxOptions;

// Shows a message; returns the button chosen (IDOK, IDYES, ...). An empty
// caption shows "Error".
int AppMessageBox(const MessageBoxOptions* options, HWND owner, const std::string& text,
                  const std::string& caption, UINT style);
using MessageBoxHook =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT style)>;
// Replaces how messages are shown; an empty hook restores the real box.
void SetMessageBoxHook(MessageBoxHook hook);
