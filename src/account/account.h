// The customer's login and what the account has bought.
#pragma once

#include <string>

struct StoreSession;

// 1 when the account owns productId (record, when given, receives the whole
// purchase record), 0 when it does not, -1 when nobody is logged in, -2 for
// an empty id.
int FindPurchase(const StoreSession& session, const std::string& productId, std::string* record);

// Brings the main window's login controls up to date; true when the account
// is logged in and has a first name.
bool RefreshLoginState(StoreSession& session);
