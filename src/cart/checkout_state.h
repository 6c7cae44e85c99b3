// One checkout: what it sends and what the store answered. The card fields
// hold the card only during a purchase attempt; they are wiped after it and
// when the dialog ends.
#pragma once

#include <string>
#include <vector>

struct CheckoutState {
  std::string productList;   // "&productlist=" and one record per cart entry
  std::string subtotalText;  // the subtotal; "$" and the total once the dialog is open
  std::string summaryText;
  std::string cardNumber;
  std::string cardExpiry;
  std::string cardCode;
  std::string cardName;
  std::string requestBody;    // the purchase or PayPal request
  std::string purchaseReply;  // the last purchase or PayPal reply
  int purchaseReplyLength = 0;
  int checkoutStaysOpen = 0;  // 1 after a failed attempt, 2 after Cancel
  bool purchaseRequestSent = false;
  std::string payPalSession;  // the PayPal token; a usable one has 16 characters

  // A purchase was sent and its outcome is unknown: nothing is sent again
  // until the account shows whether it went through. The account's
  // purchases before it, its products and whether it was a gift, to look
  // for it with.
  bool outcomeUnknown = false;
  std::vector<std::string> purchasesBeforeUnknown;
  std::vector<std::string> unknownOrder;
  bool unknownOrderGift = false;
};
