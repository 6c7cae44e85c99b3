/*
 * Thin wrappers over the Win32 dialog-item and combo-box calls. They move control text in and out
 * as std::string and show, hide, enable or disable controls by id. Each text read sizes a buffer
 * first, then shrinks the string to the length the call reports, so callers never see the
 * terminator.
 */
#include "base/controls.h"

std::string ControlText(HWND dialog, int id, std::size_t maxLength) {
  // The extra byte is for the NUL that GetDlgItemTextA writes, so passing maxLength + 1 copies at
  // most maxLength characters; with maxLength 5, "abcdefg" reads as "abcde".
  std::string text(maxLength + 1, '\0');
  const int length = GetDlgItemTextA(dialog, id, &text[0], static_cast<int>(text.size()));
  // A failed read reports 0 and gives an empty string.
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return text;
}

void SetControlText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}

std::string ComboEntryText(HWND combo, int index) {
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR) return std::string();
  // CB_GETLBTEXT writes length characters plus a NUL, so the buffer holds one more.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string ComboSelectionText(HWND combo, std::size_t maxLength) {
  const LRESULT item = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return std::string();
  std::string text = ComboEntryText(combo, static_cast<int>(item));
  if (text.size() > maxLength) text.resize(maxLength);
  return text;
}

void ShowControl(HWND dialog, int id, bool show) {
  ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
}

void EnableControl(HWND dialog, int id, bool enable) {
  EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE);
}

void EnableControls(HWND dialog, std::initializer_list<int> ids, bool enable) {
  for (const int id : ids) EnableControl(dialog, id, enable);
}
