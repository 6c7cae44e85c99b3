// Whether a control shows its whole text: measured in the control's own font
// (WM_GETFONT) against its client rectangle, with a rule per kind of control.
#pragma once

#include <windows.h>

#include <string>

#include "base/win_handles.h"

// Margin a push button's text needs on each side of it.
const int kButtonTextMargin = 4;
// Gap between a check box's (or radio button's) mark and its text.
const int kCheckTextGap = 4;

// Empty when control shows its whole text; otherwise what is cut, naming the
// control by its id and text. Edits, combo boxes, list views and controls
// without text are not judged.
std::string TextCut(HWND control);

// TextCut for every child of window (and a child that lies outside window's
// client area), one line each.
std::string TextsCut(HWND window);

// A 32-bit top-down DIB section of width x height for dc, whose pixels
// (0x00RRGGBB, row after row) are at *pixels; empty when it cannot be made.
GdiBitmap PixelCanvas(HDC dc, int width, int height, const DWORD** pixels);
