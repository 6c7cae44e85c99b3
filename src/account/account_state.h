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
  // The account whose purchases, first name and verification the session
  // holds (and, above, the cart): its login e-mail, kept while a refused login
  // leaves the credentials empty; empty after Logout.
  std::string heldAccount;
  // Moves on whenever the session leaves an account (for another one, or by
  // Logout), so that what belongs to an account can tell it is another's.
  int accountNumber = 0;
  bool loginDialogOpen = false;
  bool accountDialogOpen = false;  // Edit Account opens no second one
  bool shoppingEnabled = false;
  // Set by the cart dialog: everything may be bought again as a gift, so
  // nothing counts as owned.
  bool giftMode = false;
};
