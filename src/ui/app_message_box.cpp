/*
 * Sends every message box through one function-local hook; when a hook is set it answers instead
 * of MessageBoxA, and both paths get the same caption.
 */
#include "ui/app_message_box.h"

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

int AppMessageBox(const MessageBoxOptions* /*options*/, HWND owner, const std::string& text,
                  const std::string& caption, UINT style) {
  const std::string shownCaption = caption.empty() ? "Error" : caption;
  if (Hook()) return Hook()(owner, text, shownCaption, style);
  return MessageBoxA(owner, text.c_str(), shownCaption.c_str(), style);
}
