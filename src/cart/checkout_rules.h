// The checkout's rules that need no window: the product list sent with a
// purchase, the summary text, the card form's checks, the purchase and PayPal
// request bodies and replies, and how an order is found among the purchases
// when the store did not answer. No window code, so it also builds natively.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cart/cart_rules.h"

// One record of the product list: id, title, price, bundle reference (when it
// has more than 4 characters) or coupon, tax, vendor id, vendor name, cart
// code, joined by "|" and ended by "*". Title and vendor name are form encoded.
std::string ProductListRecord(const CartEntry& entry);

// "Subtotal (N items in cart):", or "... item in cart):" for at most one.
std::string CartSummaryText(int count);

// The card details as read from the checkout dialog.
struct CardForm {
  std::string number;
  std::string expiry;  // month and year, "0530"
  std::string code;
  std::string name;
};

enum class CardFormCheck { kComplete, kIncomplete, kNameTooShort };
// Complete when the number has at least 13 characters, the expiry exactly 4,
// the code at least 3, and the store and the cart are ready; then the name
// needs at least 3 characters.
CardFormCheck CheckCardForm(const CardForm& card, bool storeReady, bool cartHasItems);

// What a purchase body carries besides the vendor fragment and the product list.
struct PurchaseRequest {
  std::string vendorParams;
  std::string versionParams;  // "&version=...&qs=..."
  std::string email;
  std::string password;
  std::string productList;  // "&productlist=" and the records
  bool viaPayPal = false;
  std::string payPalSession;
  CardForm card;
  bool giftMode = false;
  std::string taxRate;
  std::string totalText;  // "$" and the total
};

// "action=purchase..." for the purchase script. The e-mail and password go
// through the credential escaping; the card values and the PayPal token are
// form encoded, which leaves digits and letters as they are. The card goes
// only into the returned text, built in one buffer.
std::string PurchaseBody(const PurchaseRequest& request);

// "mode=setexp..." for the PayPal script: the same account, list and total.
std::string PayPalBody(const PurchaseRequest& request);

// How the store answered a purchase. kNoAnswer covers an empty reply and one
// of no known shape: the store may have charged the card all the same.
enum class PurchaseOutcome { kApproved, kError, kDeclined, kNoSerial, kNoAnswer };
PurchaseOutcome ReadPurchaseReply(const std::string& reply);

// The order number of an approved reply (what follows "approved|").
std::string OrderNumber(const std::string& reply);

// A reply text for the status line and messages: up to its first NUL and at
// most maxLength characters.
std::string ShownReplyText(const std::string& reply, std::size_t maxLength = 512);

enum class PayPalReply { kSession, kRefused, kUndefined };
// "ok|" and the token (the at most 16 characters after it); a text beginning
// "Error:" is a refusal; anything else is undefined.
PayPalReply ReadPayPalReply(const std::string& reply, std::string* token);

const std::size_t kPayPalTokenLength = 16;

// How much of an order the account's purchases show after an attempt whose
// outcome is unknown. Product by product: each product the account did not
// own before (every product of a gift, which buys vouchers) needs a record
// in `after` beyond those `before` had; a product owned before is not
// bought again and says nothing. Both are purchase lists whose element 0 is
// the account summary; product ids are compared without regard to letter
// case.
enum class OrderInPurchases { kNone, kPart, kWhole };
OrderInPurchases FindOrderInPurchases(const std::vector<std::string>& before,
                                      const std::vector<std::string>& after,
                                      const std::vector<std::string>& productIds, bool gift);

// The two-digit years of the expiry box, "19" to "38".
std::vector<std::string> ExpiryYearTexts();

// Overwrites the text's whole buffer before it is emptied, so that card data
// does not stay behind in freed memory. The writes are volatile: the compiler
// keeps them although nothing reads them.
void WipeText(std::string& text);
void WipeCard(CardForm& card);
