// The on-screen pass itself: its suites must really run on a display, in the
// demo's desktop, or a test that looks for "no ink" would pass on nothing.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

void PumpFor(DWORD milliseconds) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < milliseconds;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
}

TEST(DisplayOnScreen, RunsInTheDemoDesktopAndPaintsPixels) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 860);

  const COLORREF kPaint = RGB(200, 30, 90);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 100, 100, 80, 60,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  PumpFor(300);  // shown and painted first, so its own paint does not cover ours
  HDC windowDc = GetDC(window);
  HBRUSH brush = CreateSolidBrush(kPaint);
  RECT area = {0, 0, 80, 60};
  FillRect(windowDc, &area, brush);
  DeleteObject(brush);
  ReleaseDC(window, windowDc);
  GdiFlush();
  PumpFor(300);  // the window's pixels reach the display

  // Read back from the screen, not from the window: only a real display
  // holds what was painted there.
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ old = SelectObject(copy, bitmap);
  BitBlt(copy, 0, 0, 1, 1, screen, 140, 130, SRCCOPY);
  COLORREF seen = GetPixel(copy, 0, 0);
  SelectObject(copy, old);
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  DestroyWindow(window);
  EXPECT_EQ(seen, kPaint);
}

}  // namespace
