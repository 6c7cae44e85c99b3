// The customer's login and what the account has bought.
#pragma once

#include <string>
#include <vector>

struct AccountState {
  std::string customerEmail;
  std::string customerPassword;
  bool loggedIn = false;
  bool accountKnown = false;
  bool accountVerified = false;
  std::string customerFirstName;
  std::string taxRate;
  // Element 0 is the account summary, then one purchase record per element.
  std::vector<std::string> purchases;
  char welcomeName[150] = {};
  bool loginDialogOpen = false;
  bool accountDialogOpen = false;  // Edit Account opens no second one
  bool shoppingEnabled = false;
  // Set by the cart dialog: everything may be bought again as a gift, so
  // nothing counts as owned.
  bool giftMode = false;
};
