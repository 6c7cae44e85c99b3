/*
 * Judges whether standard Win32 controls show all of their text. TextCut picks a rule by window
 * class and style, shrinks the client rectangle by the room a button's mark or margins take, and
 * measures the text with DrawText in the control's own font. Wrapping controls go through
 * WrappedCut, which checks the DT_CALCRECT extents first and then the pixels actually drawn on a
 * DIB from PixelCanvas. Single-line ones go through LinesCut, which checks width only. TextsCut
 * runs TextCut over a window's direct children and also flags children that extend past its client
 * area.
 */
#include "text_fit.h"

#include <algorithm>
#include <vector>

#include "base/win_handles.h"

namespace {

std::string WindowTextOf(HWND window) {
  // The extra byte holds the terminator GetWindowTextA writes; the resize then keeps only the
  // characters it reports copied.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window, &text[0], static_cast<int>(text.size()))));
  return text;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  // A class name longer than 63 characters is cut short, so it would match none of TextCut's
  // classes.
  GetClassNameA(window, name, sizeof name);
  return name;
}

// A link's text as shown: the markup left out.
std::string WithoutMarkup(const std::string& text) {
  // Only "<a...>" and "</a>" tags are dropped: "Read <a href=\"x\">terms</a>." becomes "Read
  // terms.", while a '<' with no closing '>' stays in the text.
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const std::size_t end = text.find('>', i);
      const std::string tag = end == std::string::npos ? "" : text.substr(i, end - i + 1);
      if (tag.rfind("<a", 0) == 0 || tag == "</a>") {
        i = end;
        continue;
      }
    }
    shown += text[i];
  }
  return shown;
}

// The extent text needs drawn with format in the control's font; width 0
// measures without wrapping.
RECT Needed(HWND control, const std::string& text, int width, UINT format) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  // A control that returns no font is measured in the stock system font.
  if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  WindowDc dc(control);
  const SelectedObject selected(dc.get(), font);
  RECT needed = {0, 0, width, 0};
  // With DT_CALCRECT nothing is drawn; DrawText only sets right and bottom to the extent the text
  // needs.
  DrawTextA(dc.get(), text.c_str(), static_cast<int>(text.size()), &needed, format | DT_CALCRECT);
  return needed;
}

std::string Describe(HWND control, const std::string& text, const RECT& needed, const RECT& room) {
  // Produces text such as: control 12 "Save" needs 80x16 px, has 60x20.
  return "control " + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\" needs " +
         std::to_string(needed.right) + "x" + std::to_string(needed.bottom) + " px, has " +
         std::to_string(room.right) + "x" + std::to_string(room.bottom);
}

// What the text inks drawn with format at width in the control's font: the
// right and bottom edges of its pixels. Glyphs can reach past their advance
// widths, which the extents above leave out.
RECT Inked(HWND control, const std::string& text, int width, UINT format) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  const RECT needed = Needed(control, text, width, format);
  // The 64 px to the right and 32 px below give overhanging glyphs canvas to land on.
  const int canvasWidth = std::max(width, static_cast<int>(needed.right)) + 64;
  const int canvasHeight = static_cast<int>(needed.bottom) + 32;
  MemoryDc dc(CreateCompatibleDC(nullptr));
  const DWORD* pixels = nullptr;
  GdiBitmap canvas = PixelCanvas(dc.get(), canvasWidth, canvasHeight, &pixels);
  RECT inked = {0, 0, 0, 0};
  // When no canvas can be made the result is an all-zero rectangle.
  if (!canvas) return inked;
  const SelectedObject selectedCanvas(dc.get(), canvas.get());
  const SelectedObject selectedFont(dc.get(), font);
  RECT all = {0, 0, canvasWidth, canvasHeight};
  FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc.get(), RGB(0, 0, 0));
  SetBkMode(dc.get(), TRANSPARENT);
  // Width 0 draws across the whole canvas.
  RECT at = {0, 0, width > 0 ? width : canvasWidth, canvasHeight};
  DrawTextA(dc.get(), text.c_str(), static_cast<int>(text.size()), &at, format | DT_NOCLIP);
  // GdiFlush completes pending GDI drawing before the DIB's memory is read directly.
  GdiFlush();
  for (int y = 0; y < canvasHeight; ++y)
    for (int x = 0; x < canvasWidth; ++x)
      if ((pixels[y * canvasWidth + x] & 0xFFFFFF) != 0xFFFFFF) {
        inked.right = std::max(inked.right, static_cast<LONG>(x + 1));
        inked.bottom = std::max(inked.bottom, static_cast<LONG>(y + 1));
      }
  return inked;
}

// Wrapped at the room's width, the text fits it across and down, its ink
// included.
std::string WrappedCut(HWND control, const std::string& text, const RECT& room, UINT format) {
  // Extents are checked first; the slower pixel scan runs only when they fit.
  const RECT needed = Needed(control, text, room.right, format | DT_WORDBREAK);
  if (needed.right > room.right || needed.bottom > room.bottom) return Describe(control, text, needed, room);
  const RECT inked = Inked(control, text, room.right, format | DT_WORDBREAK);
  if (inked.right <= room.right && inked.bottom <= room.bottom) return "";
  // For room 100x16, extents of 98x16 pass but ink reaching x 101 is reported with " (ink)".
  return Describe(control, text, inked, room) + " (ink)";
}

// Unwrapped, every line fits across.
std::string LinesCut(HWND control, const std::string& text, int room, const RECT& client, UINT format) {
  // Width 0 without DT_WORDBREAK measures every line at full length; only the width is compared
  // here.
  const RECT needed = Needed(control, text, 0, format);
  if (needed.right <= room) return "";
  // The message shows the width the text had and the client's height.
  RECT shownRoom = client;
  shownRoom.right = room;
  return Describe(control, text, needed, shownRoom);
}

}  // namespace

std::string TextCut(HWND control) {
  const std::string className = ClassOf(control);
  const LONG style = GetWindowLongA(control, GWL_STYLE);
  std::string text = WindowTextOf(control);
  RECT room;
  GetClientRect(control, &room);
  if (lstrcmpiA(className.c_str(), "SysLink") == 0) {
    text = WithoutMarkup(text);
    // Markup is removed before the empty check, so a link that is only tags is not judged.
    if (text.empty()) return "";
    return WrappedCut(control, text, room, DT_NOPREFIX);
  }
  if (text.empty()) return "";
  if (lstrcmpiA(className.c_str(), "Static") == 0) {
    const LONG kind = style & SS_TYPEMASK;
    if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP &&
        kind != SS_SIMPLE)
      return "";
    UINT format = DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if (style & SS_EDITCONTROL) format |= DT_EDITCONTROL;
    // These two kinds never wrap, so only line width matters.
    if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE)
      return LinesCut(control, text, room.right, room, format);
    return WrappedCut(control, text, room, format);
  }
  if (lstrcmpiA(className.c_str(), "Button") == 0) {
    const LONG kind = style & BS_TYPEMASK;
    const bool multiLine = (style & BS_MULTILINE) != 0;
    int mark = 0;
    switch (kind) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        // A push button 100 px wide leaves 92 px for its text after 4 px on each side.
        room.right -= 2 * kButtonTextMargin;
        break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        // With a 13 px check mark, a 120 px check box leaves 103 px for its text.
        mark = GetSystemMetrics(SM_CXMENUCHECK) + kCheckTextGap;
        room.right -= mark;
        break;
      case BS_GROUPBOX:
        // The caption sits in the frame's top line, inset from its corners.
        room.right -= 2 * 8;
        return LinesCut(control, text, room.right, room, DT_SINGLELINE);
      default:
        return "";
    }
    // Format 0 keeps prefix processing, so an '&' is measured as the mnemonic underline rather
    // than as a character.
    if (multiLine) return WrappedCut(control, text, room, 0);
    return LinesCut(control, text, room.right, room, DT_SINGLELINE);
  }
  return "";
}

GdiBitmap PixelCanvas(HDC dc, int width, int height, const DWORD** pixels) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 is the top row and pixel (x, y) sits at y *
  // width + x, as Inked reads it.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiBitmap canvas(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  *pixels = static_cast<const DWORD*>(bits);
  // *pixels is still set, to null, when the DIB has no bits.
  if (!bits) canvas.reset();
  return canvas;
}

std::string TextsCut(HWND window) {
  std::string cut;
  RECT client;
  GetClientRect(window, &client);
  // Only direct children are visited, in z-order.
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::string problem = TextCut(child);
    if (!problem.empty()) cut += problem + "\n";
    RECT rect;
    GetWindowRect(child, &rect);
    // Maps the two corners from screen to window's client coordinates, where the client rectangle
    // from GetClientRect starts at 0,0.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    if (rect.left < client.left || rect.top < client.top || rect.right > client.right ||
        rect.bottom > client.bottom)
      cut += "control " + std::to_string(GetDlgCtrlID(child)) + " lies outside its window's client area\n";
  }
  return cut;
}
