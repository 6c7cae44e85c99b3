// The program's own message box, driven for real: each test gets the box
// once it is on screen, looks at it and presses its buttons.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/app_message_box.h"
#include "net/reply_text.h"
#include "text_fit.h"

namespace {

using Texts = std::vector<std::string>;

// Registry key under the current user where the box stores ticked answers. The check-box test
// opens it to read the stored value and to overwrite it.
const char kRememberedKey[] = "Software\\Orvell Software\\agent_tests.exe\\AppMessageBox";

// What the box shows.
struct BoxView {
  std::string caption;
  std::string text;
  Texts buttons;  // left to right
  // Control ids of the buttons, in the same order as buttons and buttonRects. The check box is
  // left out of all three lists.
  std::vector<int> ids;
  std::vector<RECT> buttonRects;
  // Default push button id as DM_GETDEFID reports it. Only the low word is kept.
  int defaultId = 0;
  // True only when the icon control exists and actually holds an icon.
  bool icon = false;
  bool checkBox = false;
  std::string checkBoxText;
  // Client rectangle of the box. Its right edge is the client width, which the tests use for
  // centring and for the screen bound.
  RECT client = {};
  // The text control's rectangle in the box's client coordinates, as RectInBox returns it.
  RECT textRect = {};
};

// Sizes the buffer from GetWindowTextLengthA plus one for the terminator. It then shrinks the
// string to the count GetWindowTextA really copied, so a window with no text gives an empty
// string.
std::string WindowText(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window, &text[0], static_cast<int>(text.size()))));
  return text;
}

// Turns the control's screen rectangle into the box's client coordinates. MapWindowPoints with a
// null source treats the two corners as screen points.
RECT RectInBox(HWND box, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Snapshot of a live box, taken from the shown hook: caption, text, icon, default id and geometry.
// It then walks the child windows in z-order, and every Button-class child except the check box
// counts as a button.
BoxView Look(HWND box) {
  BoxView view;
  view.caption = WindowText(box);
  view.text = WindowText(GetDlgItem(box, kBoxTextId));
  view.textRect = RectInBox(box, GetDlgItem(box, kBoxTextId));
  GetClientRect(box, &view.client);
  const HWND icon = GetDlgItem(box, kBoxIconId);
  view.icon = icon && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
  view.defaultId = LOWORD(SendMessageA(box, DM_GETDEFID, 0, 0));
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    // Only Button-class children are collected here; the icon and the text statics are read above
    // by their ids.
    if (lstrcmpiA(className, "Button") != 0) continue;
    // The check box is a Button too, so it is split off before it can land in the button lists.
    if (GetDlgCtrlID(child) == kBoxCheckBoxId) {
      view.checkBox = true;
      view.checkBoxText = WindowText(child);
      continue;
    }
    view.buttons.push_back(WindowText(child));
    view.ids.push_back(GetDlgCtrlID(child));
    view.buttonRects.push_back(RectInBox(box, child));
  }
  return view;
}

// Each test queues one script per box it expects. The shown hook records the sound and a Look
// snapshot, then pops the front script and runs it with the live box, so scripts must be queued in
// the order the boxes appear.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears any answering hook so that AppMessageBox builds its box instead of returning a hooked
    // answer.
    SetMessageBoxHook(nullptr);
    // Each test starts and ends with the settings tree removed, so an answer ticked in one test
    // cannot come back without a box in another.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orvell Software");
    SetMessageBoxShownHook([this](HWND box, int sound) {
      sounds.push_back(sound);
      views.push_back(Look(box));
      // A box with no script left is a failure. It is still cancelled, so the test does not hang
      // waiting on it.
      if (scripts.empty()) {
        ADD_FAILURE() << "a box nobody expected: " << views.back().text;
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      // The script is copied out and popped before it runs. A script that opens a nested box
      // therefore leaves the queue in order for that box's own script.
      const auto script = scripts.front();
      scripts.pop_front();
      script(box);
    });
    // A visible top-level owner, used to check that boxes disable it while they run and enable it
    // again afterwards.
    owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  // The shown hook is removed first because it captures this.
  void TearDown() override {
    SetMessageBoxShownHook(nullptr);
    if (IsWindow(owner)) DestroyWindow(owner);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orvell Software");
  }

  // The next box gets the button with this id pressed.
  void Press(int id) {
    // The click is posted, not sent, so the box's own message loop handles it after the hook
    // returns.
    scripts.push_back([id](HWND box) { PostMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0); });
  }

  HWND owner = nullptr;
  std::deque<std::function<void(HWND)>> scripts;
  std::vector<BoxView> views;
  std::vector<int> sounds;
};

// Newer style with caller captions in the Yes and No slots. The third button keeps its stock
// Cancel caption.
MessageBoxOptions CouponOptions() {
  MessageBoxOptions options;
  options.useCallerCaptions = true;
  options.options = kBoxNewerStyle;
  CopyField(options.captions[kSlotYes], "Auto-Lookup (Upgrades Only)");
  CopyField(options.captions[kSlotNo], "Enter Manually");
  return options;
}

const char kCouponQuestion[] =
    "Would you like us to auto-lookup an available coupon or enter one manually?\r\n\r\nNote: "
    "Auto-Lookup applies only to upgrade discounts that are associated with a previous purchase.";

// Each style's buttons are pressed one at a time, one box per press. Each run checks that the
// returned answer equals the pressed id and that buttons, ids, icon, default, caption and text are
// as listed.
TEST_F(MessageBoxTest, StylesShowTheirButtonsIconAndAnswer) {
  const MessageBoxOptions coupon = CouponOptions();
  const struct {
    const MessageBoxOptions* options;
    UINT style;
    Texts buttons;
    bool icon;
  } cases[] = {
      {nullptr, 0, {"OK"}, false},
      {nullptr, MB_ICONSTOP, {"OK"}, true},
      {nullptr, MB_ICONEXCLAMATION, {"OK"}, true},
      {nullptr, MB_ICONINFORMATION, {"OK"}, true},
      {nullptr, MB_YESNO, {"&Yes", "&No"}, false},
      {&coupon, 0x20000023, {"Auto-Lookup (Upgrades Only)", "Enter Manually", "Cancel"}, true},
  };
  for (const auto& c : cases) {
    // Expected ids in left-to-right order. The first one is also expected to be the default
    // button.
    const std::vector<int> ids = c.style == MB_YESNO     ? std::vector<int>{IDYES, IDNO}
                                 : c.style == 0x20000023 ? std::vector<int>{IDYES, IDNO, IDCANCEL}
                                                         : std::vector<int>{IDOK};
    for (const int id : ids) {
      // views is cleared before each run, so views[0] is always the box just shown.
      views.clear();
      Press(id);
      EXPECT_EQ(AppMessageBox(c.options, owner, kCouponQuestion, "Select Coupon Type", c.style), id)
          << std::hex << c.style;
      ASSERT_EQ(views.size(), 1u);
      const BoxView& view = views[0];
      EXPECT_EQ(view.buttons, c.buttons) << std::hex << c.style;
      EXPECT_EQ(view.ids, ids) << std::hex << c.style;
      EXPECT_EQ(view.icon, c.icon) << std::hex << c.style;
      EXPECT_EQ(view.defaultId, ids[0]);
      EXPECT_EQ(view.caption, "Select Coupon Type");
      EXPECT_EQ(view.text, kCouponQuestion);
      EXPECT_FALSE(view.checkBox);
    }
  }
  // Every queued script was used, so no expected box failed to appear.
  EXPECT_TRUE(scripts.empty());
}

// The cases go from a three-letter text to three copies of a long paragraph, plus a text with a
// tab, an ampersand and a blank line. Each is checked against the layout rules below.
TEST_F(MessageBoxTest, LayoutWrapsTheTextAndCentresTheButtons) {
  const std::string longText =
      "Your default Kestrum Agent download folder has been successfully set. We will now close "
      "this application. " +
      std::string(20, 'x') +
      " Please restart this application for the "
      "settings to take effect, and then choose a product to download from the list again.";
  const MessageBoxOptions coupon = CouponOptions();
  const struct {
    const MessageBoxOptions* options;
    std::string text;
    UINT style;
  } cases[] = {
      {nullptr, "abc", 0},
      {nullptr, longText + longText + longText, MB_ICONEXCLAMATION},
      {&coupon, kCouponQuestion, 0x20000023},
      {nullptr, "Tabs\tand & ampersands\r\n\r\nand lines", MB_YESNO | MB_ICONINFORMATION},
  };
  for (const auto& c : cases) {
    views.clear();
    scripts.push_back([](HWND box) {
      // Everything the text needs fits in its control.
      const HWND text = GetDlgItem(box, kBoxTextId);
      RECT room;
      GetClientRect(text, &room);
      const HDC dc = GetDC(text);
      // Measures in the control's own font, selected into its DC and restored afterwards, so the
      // size matches what is drawn.
      const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
      const std::string shown = WindowText(text);
      // The width is fixed to the control's width and the bottom starts at zero. DT_CALCRECT then
      // grows only the bottom, to the wrapped height.
      RECT needed = {0, 0, room.right, 0};
      // DT_NOPREFIX draws & as itself and DT_EXPANDTABS widens tabs, matching how the static text
      // is shown.
      DrawTextA(dc, shown.c_str(), -1, &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
      SelectObject(dc, old);
      ReleaseDC(text, dc);
      EXPECT_LE(needed.right, room.right);
      EXPECT_LE(needed.bottom, room.bottom);
      // Cancel is posted, then a click on OK or Yes. Whichever the box takes ends it, because not
      // every style has a Cancel button.
      PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
      PostMessageA(GetDlgItem(box, GetDlgItem(box, IDOK) ? IDOK : IDYES), BM_CLICK, 0, 0);
    });
    AppMessageBox(c.options, owner, c.text, "Caption", c.style);
    ASSERT_EQ(views.size(), 1u);
    const BoxView& view = views[0];
    const RECT& first = view.buttonRects.front();
    const RECT& last = view.buttonRects.back();
    // Centring: the gap left of the first button and the gap right of the last may differ by one
    // pixel at most, to allow for odd widths.
    EXPECT_LE(std::abs(first.left - (view.client.right - last.right)), 1) << c.text;
    EXPECT_GT(first.top, view.textRect.bottom) << c.text;
    EXPECT_LE(last.bottom, view.client.bottom) << c.text;
    EXPECT_LE(view.textRect.right, view.client.right) << c.text;
    EXPECT_LE(view.client.right, GetSystemMetrics(SM_CXSCREEN)) << c.text;
    // Neighbouring buttons must sit exactly six pixels apart.
    for (std::size_t i = 1; i < view.buttonRects.size(); ++i)
      EXPECT_EQ(view.buttonRects[i].left, view.buttonRects[i - 1].right + 6) << c.text;
  }
}

// On a real display, in the fonts the customer sees: the box shows every
// line of its text whole, and every control lies inside it.
class MessageBoxOnScreen : public MessageBoxTest {};

TEST_F(MessageBoxOnScreen, EveryLineOfTheTextFitsItsControl) {
  const MessageBoxOptions coupon = CouponOptions();
  std::string manyLines;
  // Every third line gets a longer tail, so the line lengths vary.
  for (int line = 1; line <= 24; ++line)
    manyLines += "Line " + std::to_string(line) + " of a text of many lines" +
                 (line % 3 ? "" : ", some of them longer than the others around them") + ".\r\n";
  const struct {
    const MessageBoxOptions* options;
    std::string text;
    UINT style;
  } cases[] = {
      {nullptr,
       "Are you sure you want to log out? Any products in your cart or discounts applied will be lost.",
       MB_YESNO},
      {nullptr,
       "The selected coupon has successfully been applied. Your new price of $14.95 has been set for the "
       "selected product. It is in your cart as part of a bundle, which keeps its bundle price.",
       MB_ICONEXCLAMATION},
      {nullptr,
       "We were able to locate an upgrade/bundle coupon for you. The new discounted price of $24.95 has "
       "been set for the selected product.",
       MB_ICONEXCLAMATION},
      {nullptr,
       "This notification will be hidden when you restart this application. New notifications from "
       "Calder Simulation Studios will still appear.",
       MB_ICONEXCLAMATION},
      {nullptr,
       "Your purchase has been approved! Your order number is A12345.\n\nA receipt has been emailed to "
       "you. This order has also been saved in your Kestrum account.\n\nWe thank you for your purchase!",
       MB_ICONINFORMATION},
      {&coupon, kCouponQuestion, 0x20000023},
      {nullptr, "Error: Could not login with the information entered.", MB_ICONEXCLAMATION},
      {nullptr, std::string(240, 'W') + " and the words after a long one", 0},
      {nullptr, manyLines, MB_ICONSTOP},
      {nullptr, "Tabs\tand & ampersands\r\n\r\nand lines", MB_YESNO | MB_ICONINFORMATION | kBoxDontShowAgain},
  };
  for (const auto& c : cases) {
    // Starts as a message rather than empty, so a box that never appears also fails the check
    // below.
    std::string cut = "the box was not shown";
    // cut is captured by reference. The script runs inside AppMessageBox, while cut is still in
    // scope.
    scripts.push_back([&cut](HWND box) {
      cut = TextsCut(box);
      PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
      PostMessageA(GetDlgItem(box, GetDlgItem(box, IDOK) ? IDOK : IDYES), BM_CLICK, 0, 0);
    });
    AppMessageBox(c.options, owner, c.text, "Caption", c.style);
    EXPECT_EQ(cut, "") << c.text;
  }
}

// An empty caption becomes Error. A 300-character caller caption is cut to 99 characters, and that
// box still fits the screen.
TEST_F(MessageBoxTest, CaptionsDefaultAndAreCut) {
  Press(IDOK);
  AppMessageBox(nullptr, owner, "no caption", "", 0);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].caption, "Error");

  MessageBoxOptions options;
  options.useCallerCaptions = true;
  CopyField(options.captions[kSlotOk], std::string(300, 'k'));
  Press(IDOK);
  EXPECT_EQ(AppMessageBox(&options, owner, "long caller caption", "Cut", MB_OK), IDOK);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[1].buttons, Texts{std::string(99, 'k')});
  EXPECT_LE(views[1].client.right, GetSystemMetrics(SM_CXSCREEN));

  // Without the caller-caption flag the caller's captions are ignored.
  options.useCallerCaptions = false;
  // The captions stored earlier are still in options, yet the stock OK shows.
  Press(IDOK);
  AppMessageBox(&options, owner, "text", "Plain", MB_OK);
  EXPECT_EQ(views[2].buttons, Texts{"OK"});
}

// The shown hook receives a sound value per box. The expected list is 0, 0x30 and -1 for the three
// styles, in order.
TEST_F(MessageBoxTest, PlaysTheIconSoundUnlessSilenced) {
  for (const UINT style : {0u, 0x30u, 0x40u | 0x40000000u}) {
    Press(IDOK);
    AppMessageBox(nullptr, owner, "beep", "Sound", style);
  }
  EXPECT_EQ(sounds, (std::vector<int>{0, 0x30, -1}));
}

// Each box is sent Escape and WM_CLOSE. With Cancel present the result is IDCANCEL, with only OK
// it is IDOK, and a Yes/No box ends only when the script clicks No.
TEST_F(MessageBoxTest, EscapeAnswersCancelOrOkAndNothingElse) {
  const struct {
    UINT style;
    int result;
  } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, IDNO}};
  for (const auto& c : cases) {
    scripts.push_back([](HWND box) {
      PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
      PostMessageA(box, WM_CLOSE, 0, 0);
      // A Yes/No question has no answer for Escape: it waits for a button.
      if (GetDlgItem(box, IDNO) && !GetDlgItem(box, IDCANCEL))
        PostMessageA(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(AppMessageBox(nullptr, owner, "escape", "Escape", c.style), c.result) << c.style;
  }
}

// The box whose Ctrl+C the timer below looks at, and the clipboard's owner then.
HWND copyingBox = nullptr;
HWND ownerAfterCopy = nullptr;

// Ctrl is marked down in this thread's keyboard state, so the posted C reads as Ctrl+C.
TEST_F(MessageBoxTest, CtrlCCopiesTheWholeBox) {
  scripts.push_back([](HWND box) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks the key as down for GetKeyState in this thread.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageA(GetFocus() ? GetFocus() : box, WM_KEYDOWN, 'C', 0);
    // Windows places data only for an owner that emptied the clipboard;
    // the box looks on once the key is handled, then closes.
    copyingBox = box;
    // A thread timer with no window. Its callback cannot capture anything, hence the two globals
    // above.
    SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
      KillTimer(nullptr, timer);
      ownerAfterCopy = GetClipboardOwner();
      PostMessageA(GetDlgItem(copyingBox, IDOK), BM_CLICK, 0, 0);
    });
  });
  // The clipboard is emptied first, so the text checked below can only come from the box.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(AppMessageBox(nullptr, owner, "abc", "", MB_OK), IDOK);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // Ctrl is released again so that later tests do not see it held.
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);

  ASSERT_TRUE(OpenClipboard(nullptr));
  const HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  const std::string copied(static_cast<const char*>(GlobalLock(data)));
  GlobalUnlock(data);
  CloseClipboard();
  // Dashed rules frame the caption, the text and the button captions, and each line ends in CRLF.
  // Error appears because the caption passed was empty.
  EXPECT_EQ(copied,
            "---------------------------\r\nError\r\n---------------------------\r\nabc\r\n"
            "---------------------------\r\nOK   \r\n---------------------------\r\n");
  EXPECT_EQ(ownerAfterCopy, copyingBox);
}

// A quit message posted while the box runs ends it with IDCANCEL and enables the owner again.
// WM_QUIT with exit code 7 is left in the queue for the main loop.
TEST_F(MessageBoxTest, QuitMessageEndsTheBoxAndReachesTheMainLoop) {
  scripts.push_back([](HWND) { PostQuitMessage(7); });
  EXPECT_EQ(AppMessageBox(nullptr, owner, "quit", "Quit", MB_YESNO), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
}

TEST_F(MessageBoxTest, OwnerIsDisabledWhileOneOrTwoBoxesRun) {
  int inner = 0;
  scripts.push_back([&](HWND outer) {
    EXPECT_FALSE(IsWindowEnabled(owner));
    Press(IDOK);
    // Runs inside the outer box's hook. The outer script was already popped, so the script Press
    // queues here is the next one and goes to this inner box.
    inner = AppMessageBox(nullptr, owner, "second", "Second", MB_OK);
    // The inner box has closed, but the outer one still keeps the owner disabled.
    EXPECT_FALSE(IsWindowEnabled(owner)) << "the first box still runs";
    PostMessageA(GetDlgItem(outer, IDYES), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(AppMessageBox(nullptr, owner, "first", "First", MB_YESNO), IDYES);
  EXPECT_EQ(inner, IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));

  // No owner given: the box still shows and answers.
  Press(IDOK);
  EXPECT_EQ(AppMessageBox(nullptr, nullptr, "no owner", "Alone", MB_OK), IDOK);

  // The owner goes away while the box runs: the box ends with it.
  scripts.push_back([this](HWND) { DestroyWindow(owner); });
  // Destroying the owner from the script ends the box with IDCANCEL.
  EXPECT_EQ(AppMessageBox(nullptr, owner, "owner destroyed", "Gone", MB_YESNO), IDCANCEL);
}

// About 100 KB of text and of caption must come through unchanged, while the window stays within
// the screen.
TEST_F(MessageBoxTest, HugeTextAndCaptionAreShownWholeWithinTheScreen) {
  std::string text;
  while (text.size() < 100 * 1024) text += "Line " + std::to_string(text.size()) + " of a long text.\r\n";
  const std::string caption(100 * 1024, 'c');
  scripts.push_back([](HWND box) {
    RECT window;
    GetWindowRect(box, &window);
    EXPECT_LE(window.bottom - window.top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_LE(window.right - window.left, GetSystemMetrics(SM_CXSCREEN));
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(AppMessageBox(nullptr, owner, text, caption, MB_ICONEXCLAMATION), IDOK);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].text, text);
  EXPECT_EQ(views[0].caption, caption);

  const std::string word(100 * 1024, 'w');  // no place to wrap
  Press(IDOK);
  EXPECT_EQ(AppMessageBox(nullptr, owner, word, "Word", 0), IDOK);
  std::string shownWord = views[1].text;
  // Line breaks the box inserts into the unbreakable word are stripped, so what remains must equal
  // the word.
  for (std::size_t at; (at = shownWord.find("\r\n")) != std::string::npos;) shownWord.erase(at, 2);
  EXPECT_EQ(shownWord, word);
  EXPECT_LE(views[1].client.right, GetSystemMetrics(SM_CXSCREEN));
}

// With a two-second timeout and the disabled period longer than that, OK stays disabled to the
// end. The posted click is ignored, the result is kResultTimedOut, and the caption gets the
// seconds in parentheses.
TEST_F(MessageBoxTest, TimeOutAndDisabledPeriod) {
  MessageBoxOptions options;
  options.timeoutSeconds = 2;
  options.disabledSeconds = 1000;  // clamped to 10: still disabled when the time is up
  scripts.push_back([](HWND box) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, IDOK)));
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);  // not taken
  });
  EXPECT_EQ(AppMessageBox(&options, owner, "wait", "Timed", MB_OK), kResultTimedOut);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].caption, "Timed (2)");

  options = MessageBoxOptions();
  // The caption shows 10, so a large timeout is cut to 10 as well.
  options.timeoutSeconds = 5000;
  Press(IDOK);
  EXPECT_EQ(AppMessageBox(&options, owner, "clamped", "Clamped", MB_OK), IDOK);
  EXPECT_EQ(views[1].caption, "Clamped (10)");
}

// The stored value is named rememberKey followed by rememberNumber, here coupon7. It holds the
// returned answer with the check-box flag ORed in.
TEST_F(MessageBoxTest, TickedCheckBoxAnswerIsRememberedAndReturnedLater) {
  MessageBoxOptions options;
  CopyField(options.rememberKey, "coupon");
  options.rememberNumber = 7;
  const UINT style = MB_YESNO | kBoxDontAskAgain;

  // Not ticked: nothing remembered.
  Press(IDNO);
  EXPECT_EQ(AppMessageBox(&options, owner, "ask", "Ask", style), IDNO);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_TRUE(views[0].checkBox);
  EXPECT_EQ(views[0].checkBoxText, "Don't ask me again");
  HKEY key = nullptr;
  // An answer that was not ticked creates no key at all.
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kRememberedKey, 0, KEY_READ, &key), ERROR_SUCCESS);

  scripts.push_back([](HWND box) {
    SendDlgItemMessageA(box, kBoxCheckBoxId, BM_CLICK, 0, 0);
    PostMessageA(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  });
  const int answer = AppMessageBox(&options, owner, "ask", "Ask", style);
  // A ticked answer comes back with kBoxDontAskAgain ORed into the button id.
  EXPECT_EQ(answer, static_cast<int>(IDYES | kBoxDontAskAgain));
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRememberedKey, 0, KEY_READ | KEY_WRITE, &key), ERROR_SUCCESS);
  DWORD stored = 0;
  DWORD size = sizeof stored;
  EXPECT_EQ(RegQueryValueExA(key, "coupon7", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, static_cast<DWORD>(answer));

  // Now the answer comes back without a box.
  EXPECT_EQ(AppMessageBox(&options, owner, "ask", "Ask", style), answer);
  // Still two: the third call read the stored answer, so no box appeared and no script was needed.
  EXPECT_EQ(views.size(), 2u);

  // A stored value without a check-box bit is no answer; other numbers are not this one.
  const DWORD plain = IDNO;
  // A stored IDNO without the flag is not taken as an answer, so the next call shows a box again.
  RegSetValueExA(key, "coupon7", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&plain), sizeof plain);
  RegCloseKey(key);
  Press(IDYES);
  EXPECT_EQ(AppMessageBox(&options, owner, "ask", "Ask", style), IDYES);
  // Number 8 reads coupon8, which holds nothing, so a box is shown.
  options.rememberNumber = 8;
  Press(IDNO);
  EXPECT_EQ(AppMessageBox(&options, owner, "ask", "Ask", style), IDNO);
  EXPECT_EQ(views.size(), 4u);
}

// A stop icon with MB_SYSTEMMODAL bypasses the program's box, so the shown hook never fires. A
// CallWndRetProc hook on this thread answers the dialog once WM_INITDIALOG returns.
TEST_F(MessageBoxTest, StopIconSystemModalGoesToTheSystemBox) {
  // Static so that the captureless hook procedure can reach it.
  static std::vector<std::string> captions;
  captions.clear();
  // Answers whatever dialog gets initialised, the way a person would.
  const HHOOK hook = SetWindowsHookExA(
      WH_CALLWNDPROCRET,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_INITDIALOG) {
          captions.push_back(WindowText(call->hwnd));
          PostMessageA(call->hwnd, WM_COMMAND, IDOK, 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  const int result = AppMessageBox(nullptr, owner, "system", "System Stop", MB_ICONSTOP | MB_SYSTEMMODAL);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(captions, Texts{"System Stop"});
  EXPECT_TRUE(views.empty()) << "not the program's own box";
}

// The answering hook gets the owner, the text, the caption defaulted to Error and the style. Its
// return value becomes the result, and no box is built.
TEST_F(MessageBoxTest, HookAnswersWithoutABox) {
  std::vector<std::string> seen;
  SetMessageBoxHook([&seen](HWND, const std::string& text, const std::string& caption, UINT style) {
    seen.push_back(text + "|" + caption + "|" + std::to_string(style));
    return IDNO;
  });
  EXPECT_EQ(AppMessageBox(nullptr, owner, "hooked", "", MB_YESNO | MB_ICONSTOP | MB_SYSTEMMODAL), IDNO);
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(seen, Texts{"hooked|Error|" + std::to_string(MB_YESNO | MB_ICONSTOP | MB_SYSTEMMODAL)});
  EXPECT_TRUE(views.empty());
}

}  // namespace
