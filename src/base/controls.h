// Reading and writing the text of dialog controls, showing them and enabling
// them: the one place every dialog goes through for these.
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>
#include <string>

// A control's text, at most maxLength characters (longer text is cut).
std::string ControlText(HWND dialog, int id, std::size_t maxLength);
void SetControlText(HWND dialog, int id, const std::string& text);

// The whole text of entry index of a combo box; empty when there is none.
std::string ComboEntryText(HWND combo, int index);
// The text of the selected entry of a combo box, at most maxLength
// characters; empty when nothing is selected.
std::string ComboSelectionText(HWND combo, std::size_t maxLength);

void ShowControl(HWND dialog, int id, bool show);
void EnableControl(HWND dialog, int id, bool enable);
// Enables or disables the controls with these ids.
void EnableControls(HWND dialog, std::initializer_list<int> ids, bool enable);
