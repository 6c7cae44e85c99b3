#include <windows.h>

#include <algorithm>
#include <cctype>

#include "account/account.h"
#include "app/store_session.h"
#include "net/reply_text.h"
#include "resource.h"

namespace {

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

int FindPurchase(const StoreSession& session, const std::string& productId, std::string* record) {
  if (!session.loggedIn) return -1;
  if (productId.empty()) return -2;
  const std::string wanted = LowerCase(productId);
  for (std::size_t i = 1; i < session.purchases.size(); ++i) {
    const std::vector<std::string> fields = SplitText(session.purchases[i], '*');
    if (LowerCase(fields[0]) != wanted) continue;
    if (fields.size() > 2 && fields[2] == "VOUCHER") continue;
    if (record) *record = session.purchases[i];
    return 1;
  }
  return 0;
}

bool RefreshLoginState(StoreSession& session) {
  // Until a login is made nobody is logged in.
  const HWND window = session.mainWindow;
  SetDlgItemTextA(window, IDC_LOGIN_STATUS, "You are not logged in.");
  EnableWindow(GetDlgItem(window, IDC_LOGIN), TRUE);
  for (const int id : {IDC_LOGOUT, IDC_EDIT_ACCOUNT, IDC_APPLY_COUPON, IDC_ADD_TO_CART})
    EnableWindow(GetDlgItem(window, id), FALSE);
  return false;
}
