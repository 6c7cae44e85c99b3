// The store's notice at the first paint, the notification dialog in its two
// modes, and the hide setting, against storesim.
#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "agent_fixture.h"
#include "base/settings.h"
#include "net/reply_text.h"
#include "notices/notification_dialog.h"
#include "resource.h"
#include "sim_control.h"

namespace {

// Path of the notice request in the simulator's log. Other actions may share it, so requests are
// filtered by body.
const char kNoticePath[] = "/v7udizaduv1.asp";
// Setting that holds the number of the hidden notice.
const char kHideSetting[] = "caldernotifyid";
const char kHideMessage[] =
    "This notification will be hidden when you restart this application. New notifications from "
    "Calder Simulation Studios will still appear.";

std::string Text(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowTextA(window, &text[0], static_cast<int>(text.size()))));
  return text;
}

// What the notification dialog showed.
struct DialogView {
  std::string caption;
  std::string text;
  bool hideBoxVisible = false;
  // True when the dialog answers WM_CTLCOLORSTATIC for the text control with the stock white
  // brush.
  bool whiteText = false;
  // Centre of the dialog's screen rectangle, compared with the main window's centre.
  POINT centre = {};
};

// A click on the check box, as the mouse does it.
void ToggleHide(DialogUser& user) {
  user.SetChecked(IDC_HIDE_NOTICE, !user.Checked(IDC_HIDE_NOTICE));
  user.Click(IDC_HIDE_NOTICE);
}

// Answer registers the handler for the next IDD_NOTIFICATION dialog. The handler appends a
// DialogView to shown, then closes the dialog.
class NotificationTest : public AgentTest {
 protected:
  // The next notification dialog is looked at, then closed by close
  // (Continue when none is given).
  void Answer(std::function<void(DialogUser&)> close = nullptr) {
    dialogs.Answer(IDD_NOTIFICATION, [this, close](DialogUser& user) {
      const HWND dialog = user.dialog();
      DialogView view;
      view.caption = Text(dialog);
      view.text = Text(user.Item(IDC_NOTICE_TEXT));
      view.hideBoxVisible = IsWindowVisible(user.Item(IDC_HIDE_NOTICE)) != FALSE;
      const HDC dc = GetDC(dialog);
      // Sends WM_CTLCOLORSTATIC directly to read which brush the dialog returns for the text
      // control.
      view.whiteText = SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(user.Item(IDC_NOTICE_TEXT))) ==
                       reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      ReleaseDC(dialog, dc);
      RECT rect;
      GetWindowRect(dialog, &rect);
      view.centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
      shown.push_back(view);
      if (close)
        close(user);
      else
        user.Click(IDC_NOTICE_CONTINUE);
    });
  }

  // Creates the program's settings key. Without it no notice is shown, as
  // NoNoticeWithoutTheProgramsKey checks.
  void CreateSettingsKey() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Starts the agent and gives it its first paint.
  void StartAndPaint() {
    StartAgent();
    messages.clear();  // the start's own (nobody is logged in)
    Paint();
  }
  // Forces a full repaint and pumps messages, so the notice work triggered by painting is done
  // before the call returns.
  void Paint() {
    ShowWindow(window, SW_SHOW);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    Pump();
  }

  // Only logged requests whose body contains action=qsnotify count.
  std::vector<LoggedRequest> NoticeRequests() {
    std::vector<LoggedRequest> notices;
    for (const LoggedRequest& request : sim::Log(kNoticePath))
      if (request.body.find("action=qsnotify") != std::string::npos) notices.push_back(request);
    return notices;
  }

  // Reads the hide setting; the value is empty when nothing is stored.
  std::string Stored() {
    std::string value;
    ReadSetting(kHideSetting, value);
    return value;
  }

  std::vector<DialogView> shown;
};

TEST_F(NotificationTest, NoticeRequestIsAPlainGetWithAFormBody) {
  sim::SetNotice("0042", "Maintenance on Sunday.");
  CreateSettingsKey();
  Answer();
  StartAndPaint();
  const std::vector<LoggedRequest> requests = NoticeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // A GET that still carries a form-encoded body.
  EXPECT_EQ(requests[0].body, "qs=2&action=qsnotify&vendorid=calder");

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown().back().owner, window);
  EXPECT_EQ(session().notices.notificationId, "0042");
  EXPECT_EQ(shown[0].caption, "Calder Simulation Studios Notifications");
  EXPECT_EQ(shown[0].text, "Maintenance on Sunday.");
  EXPECT_TRUE(shown[0].hideBoxVisible);
  EXPECT_TRUE(shown[0].whiteText);
  RECT main;
  GetWindowRect(window, &main);
  EXPECT_LE(std::abs(shown[0].centre.x - (main.left + main.right) / 2), 1);
  EXPECT_LE(std::abs(shown[0].centre.y - (main.top + main.bottom) / 2), 1);
  EXPECT_EQ(Stored(), "") << "closed unticked: nothing stored";
  EXPECT_TRUE(messages.empty());

  // Later paints neither ask nor show again.
  Answer();
  // Two more paints with a handler queued; neither a request nor a dialog follows.
  Paint();
  Paint();
  EXPECT_EQ(NoticeRequests().size(), 1u);
  EXPECT_EQ(shown.size(), 1u);
}

// A reply begins with a ten-character field holding the notice number, with spaces on either side,
// followed by the text. The notice shows only when the number parses, the text is not empty, and
// the number is above the stored hidden one or nothing valid is stored.
TEST_F(NotificationTest, ShownOnlyWhenNewerThanTheHiddenOne) {
  const struct {
    std::string reply;
    std::string stored;  // "-" for none
    bool shown;
  } cases[] = {
      {"      0042One line.", "-", true},
      {"      0042One line.", "42", false},
      {"        43One line.", "42", true},
      {"43        One line.", "0042", true},
      {"        41One line.", "42", false},
      {"         1One line.", "garbage", true},
      {"      0042", "-", false},            // exactly 10 characters: no text
      {"abcdefghijNo digits.", "-", false},  // no number
      {"9999999999Too big.", "-", false},
      {"  -5      Negative.", "-", false},
      {"0042", "-", false},  // shorter than 10
      {"", "-", false},
  };
  for (const auto& c : cases) {
    // SetUp and TearDown are called by hand for each case, so every reply meets a fresh agent and
    // fresh settings.
    SetUp();
    sim::Script(kNoticePath, "qsnotify", c.reply);
    CreateSettingsKey();
    if (c.stored != "-") {
      ASSERT_EQ(WriteSetting(kHideSetting, c.stored), 1);
    }
    Answer();
    StartAndPaint();
    EXPECT_EQ(shown.size(), c.shown ? 1u : 0u) << c.reply << " / " << c.stored;
    if (c.shown) {
      EXPECT_EQ(shown[0].text, "One line.");
    }
    EXPECT_TRUE(messages.empty()) << c.reply;
    EXPECT_FALSE(quitPosted);
    TearDown();
    // Per-case state is reset before the next SetUp.
    window = nullptr;
    shown.clear();
  }
}

// The request is still sent, but no dialog appears and the settings key is not created.
TEST_F(NotificationTest, NoNoticeWithoutTheProgramsKey) {
  sim::SetNotice("7", "A notice.");
  Answer();
  StartAndPaint();
  EXPECT_EQ(NoticeRequests().size(), 1u) << "asked all the same";
  EXPECT_TRUE(shown.empty());
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
}

// The hide message appears once in every case, even when the box is unticked again. The number is
// stored only when the dialog closes ticked, by Continue or by Escape.
TEST_F(NotificationTest, HideIsStoredOnlyWhenClosedTicked) {
  const struct {
    const char* name;
    std::function<void(DialogUser&)> close;
    std::string stored;
    std::size_t hideMessages;
  } cases[] = {
      {"ticked, Continue",
       [](DialogUser& user) {
         ToggleHide(user);
         user.Click(IDC_NOTICE_CONTINUE);
       },
       "0042", 1},
      {"ticked, Escape",
       [](DialogUser& user) {
         ToggleHide(user);
         user.Click(IDCANCEL);
       },
       "0042", 1},
      {"ticked and unticked",
       [](DialogUser& user) {
         ToggleHide(user);
         ToggleHide(user);
         user.Click(IDC_NOTICE_CONTINUE);
       },
       "", 1},
  };
  for (const auto& c : cases) {
    SetUp();
    sim::SetNotice("0042", "Hide me.");
    CreateSettingsKey();
    Answer(c.close);
    StartAndPaint();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(Stored(), c.stored) << c.name;
    ASSERT_EQ(messages.size(), c.hideMessages) << c.name;
    EXPECT_EQ(messages[0].text, kHideMessage);
    EXPECT_EQ(messages[0].caption, "Notifications");
    EXPECT_EQ(messages[0].style, static_cast<UINT>(MB_ICONEXCLAMATION));
    TearDown();
    window = nullptr;
    shown.clear();
    messages.clear();
  }

  // Hidden 42 stays hidden at the next start; 43 shows.
  SetUp();
  sim::SetNotice("42", "Again.");
  // Stored as 0042 while the notice says 42, so numbers compare by value, not as text.
  ASSERT_EQ(WriteSetting(kHideSetting, "0042"), 1);
  Answer();
  StartAndPaint();
  EXPECT_TRUE(shown.empty());
  DestroyWindow(window);
  // The session is reset so the second start begins like a fresh one.
  TheSession() = StoreSession();
  sim::SetNotice("43", "Newer.");
  StartAndPaint();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Newer.");
}

// Read More reuses the notification dialog in product mode. The caption comes from the selected
// title, the hide box is hidden, and neither the notice id nor the stored setting is touched.
TEST_F(NotificationTest, ReadMoreShowsTheProductAndWritesNothing) {
  sim::SetNotice("0042", "The notice.");
  // A hidden notice number that a write from the product mode (which has
  // no number) would overwrite.
  ASSERT_EQ(WriteSetting(kHideSetting, "0041"), 1);
  Answer();
  StartAndPaint();
  ASSERT_EQ(shown.size(), 1u);

  session().page.selected.title = "Harbour Tugs";
  session().page.selected.readMoreText = "The whole description.\r\nSecond line.";
  Answer([](DialogUser& user) {
    ToggleHide(user);  // hidden, but ticked all the same
    user.Click(IDC_NOTICE_CONTINUE);
  });
  // A hand-built NM_CLICK from the Read More control, sent to the main window as the control would
  // send it.
  NMHDR click = {GetDlgItem(window, IDC_READ_MORE), IDC_READ_MORE, static_cast<UINT>(NM_CLICK)};
  SendMessageA(window, WM_NOTIFY, IDC_READ_MORE, reinterpret_cast<LPARAM>(&click));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].caption, "Harbour Tugs Information");
  EXPECT_EQ(shown[1].text, "The whole description.\r\nSecond line.");
  EXPECT_FALSE(shown[1].hideBoxVisible);
  EXPECT_TRUE(shown[1].whiteText);
  EXPECT_EQ(session().notices.notificationId, "");
  EXPECT_EQ(Stored(), "0041");
  EXPECT_EQ(dialogs.Shown().back().templateId, IDD_NOTIFICATION);
  EXPECT_EQ(dialogs.Shown().back().owner, window);
}

// A megabyte notice under number 9 must show with no character lost once the inserted line breaks
// are removed.
TEST_F(NotificationTest, MegabyteNoticeIsShownWhole) {
  std::string text;
  while (text.size() < 1024 * 1024) text += "A notice line that goes on and on. ";
  sim::Script(kNoticePath, "qsnotify", "         9" + text);
  CreateSettingsKey();
  Answer();
  StartAndPaint();
  ASSERT_EQ(shown.size(), 1u);
  // Shown whole; long lines get breaks so that the edit control takes it at once.
  std::string shownText = shown[0].text;
  for (std::size_t at; (at = shownText.find("\r\n")) != std::string::npos;) shownText.erase(at, 2);
  EXPECT_EQ(shownText.size(), text.size());
  // Compared with == so that a failure does not print a megabyte of text.
  EXPECT_TRUE(shownText == text);
}

// A dropped exchange leaves notificationText empty and shows neither a dialog nor a message.
TEST_F(NotificationTest, FailedExchangeShowsNothing) {
  sim::Drop(kNoticePath, "qsnotify");
  CreateSettingsKey();
  Answer();
  StartAndPaint();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(session().notices.notificationText, "");
  EXPECT_TRUE(messages.empty());
}

}  // namespace
