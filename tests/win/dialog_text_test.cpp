// Every dialog of the program on a real display, in the fonts the customer
// sees: no control cuts its text.
#include <windows.h>

#include <string>

#include "account/account_dialog.h"
#include "account/login_dialog.h"
#include "agent_fixture.h"
#include "base/app_message_box.h"
#include "base/shell.h"
#include "cart/cart.h"
#include "cart/cart_dialog.h"
#include "cart/checkout.h"
#include "cart/coupon.h"
#include "notices/notification_dialog.h"
#include "resource.h"
#include "sim_control.h"
#include "text_fit.h"

namespace {

// Judged names and cut texts are collected as strings, so one test judges every dialog and reports
// all cuts together at the end.
class DialogTextOnScreen : public AgentTest {
 protected:
  // The next dialog of templateId has its texts judged under name, then is
  // left to actions (or cancelled).
  void Judge(int templateId, const std::string& name, DialogActions then = nullptr) {
    // Name and follow-up are copied into the closure because Judge returns long before the dialog
    // shows.
    dialogs.Answer(templateId, [this, name, then](DialogUser& user) {
      JudgeWindow(user.dialog(), name);
      if (then)
        then(user);
      else
        user.Click(IDCANCEL);
    });
  }

  void JudgeWindow(HWND judged, const std::string& name) {
    // Each name ends with a space, so the final comparison checks both the order and the count of
    // judged windows.
    judgedNames += name + " ";
    const std::string cut = TextsCut(judged);
    // A non-empty result is added under the window's name; windows with nothing cut add nothing to
    // cuts.
    if (!cut.empty()) cuts += name + ":\n" + cut;
  }

  std::string judgedNames;
  std::string cuts;
};

TEST_F(DialogTextOnScreen, NoControlCutsItsText) {
  session().account.customerEmail = "pilot@example.com";
  session().account.customerPassword = "Tailwind88";
  StartAgent();
  ASSERT_TRUE(session().account.loggedIn);
  const AppWindow& app = session().window;
  JudgeWindow(window, "main window");

  Judge(IDD_LOGIN, "Login");
  RunLoginDialog(app, window, session().vendor, session().account);

  Judge(IDD_ACCOUNT, "account (edit)");
  OpenAccountDialog(app.instance, window, session().vendor, session().account);
  AccountState nobody;
  // Both IDD_ACCOUNT answers are queued before the second opening; each OpenAccountDialog takes
  // the next one in order.
  Judge(IDD_ACCOUNT, "account (create)");
  OpenAccountDialog(app.instance, window, session().vendor, nobody);

  Judge(IDD_VERIFICATION, "verification");
  ShowVerification(app.instance, window, session().vendor, session().account);

  NotificationDialogArgs notice;
  notice.instance = app.instance;
  notice.text = "Spring sale: every airfield at 20% off until the end of the month.";
  notice.vendorName = session().vendor.vendorName;
  notice.hideSettingName = "caldernotifyid";
  notice.notificationId = "12";
  Judge(IDD_NOTIFICATION, "notice");
  RunModalDialog(app.instance, IDD_NOTIFICATION, window, NotificationDialogProc,
                 reinterpret_cast<LPARAM>(&notice));

  Judge(IDD_COUPON, "coupon");
  AskText(app, "Enter a Coupon",
          "Coupon for Tessaly Bay Airfields & Fjords... Please enter a coupon code below and select the "
          "Submit button. If the coupon is valid the price will be automatically adjusted.");

  // The cart needs one item, or the cart and checkout dialogs would not show what the customer
  // sees.
  ASSERT_EQ(AddToCart(session().vendor, session().account, session().catalog, session().cartContents,
                      "sc-tessalybay", "Tessaly Bay Airfields & Fjords", "19.95", "", "02", ""),
            1);
  // Proceed opens the checkout dialog from inside the cart's actions, so its answer must be queued
  // before the cart opens.
  Judge(IDD_CART, "cart", [](DialogUser& user) { user.Click(IDC_CART_PROCEED); });
  Judge(IDD_CHECKOUT, "checkout", [this](DialogUser& user) {
    // The PayPal road, its status line included.
    user.SetChecked(IDC_CHECKOUT_USE_CARD, false);
    user.SetChecked(IDC_CHECKOUT_USE_PAYPAL, true);
    // Setting the checks and then clicking runs the dialog's own BN_CLICKED handling with the new
    // state, as a real click would.
    user.Click(IDC_CHECKOUT_USE_PAYPAL);
    user.Click(IDC_CHECKOUT_PAYPAL_LOGIN);
    JudgeWindow(user.dialog(), "checkout after PayPal login");
    user.Click(IDC_CHECKOUT_CANCEL);
  });
  ASSERT_EQ(OpenCartDialog(app, session().vendor, session().account, session().cartContents, true), 1);
  std::string result;
  RunCheckout(app, session().vendor, session().account, session().cartContents, session().checkout, result);

  // The program's own message box, shown for real.
  SetMessageBoxHook(nullptr);
  SetMessageBoxShownHook([this](HWND box, int) {
    JudgeWindow(box, "message box");
    // Posting rather than sending lets the hook return, so the box's own loop handles the click.
    PostMessageA(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
  });
  Command(IDC_LOGOUT);
  // Cleared so that later boxes in this test are not judged or answered No.
  SetMessageBoxShownHook(nullptr);

  EXPECT_EQ(judgedNames,
            "main window Login account (edit) account (create) verification notice coupon cart checkout "
            "checkout after PayPal login message box ");
  EXPECT_EQ(cuts, "");
}

}  // namespace
