/*
 * Builds the text the checkout sends and reads what the store sends back, with no window involved.
 * Each cart entry becomes one product-list record. PurchaseBody and PayPalBody both join the
 * vendor and version fragments, the escaped credentials and that list; the purchase body then adds
 * either the card fields or the PayPal token. Replies are classified by their leading word.
 * FindOrderInPurchases compares purchase lists taken before and after an attempt to tell how much
 * of an order went through, and WipeText and WipeCard clear card data from the strings that held
 * it.
 */
#include "cart/checkout_rules.h"

#include <algorithm>
#include <cctype>

#include "net/reply_text.h"

namespace {

std::string LowerCase(std::string text) {
  // The unsigned char parameter keeps std::tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int RecordsOf(const std::vector<std::string>& purchases, const std::string& lowerId) {
  int count = 0;
  // Starts at 1 because element 0 is the account summary. Counting, rather than testing for
  // presence, lets a repeat purchase show: 1 record before and 2 after means a new one.
  for (std::size_t i = 1; i < purchases.size(); ++i)
    if (LowerCase(SplitText(purchases[i], '*')[0]) == lowerId) ++count;
  return count;
}

// A record of the product that is not a voucher.
bool OwnedIn(const std::vector<std::string>& purchases, const std::string& lowerId) {
  for (std::size_t i = 1; i < purchases.size(); ++i) {
    const std::vector<std::string> fields = SplitText(purchases[i], '*');
    // A record with fewer than three fields counts as owned. One whose third field is exactly
    // "VOUCHER" does not, so a voucher held earlier does not stop the product from being looked
    // for.
    if (LowerCase(fields[0]) == lowerId && (fields.size() < 3 || fields[2] != "VOUCHER")) return true;
  }
  return false;
}

// What the purchase and the PayPal bodies share after their first word.
std::string AccountAndList(const PurchaseRequest& request) {
  // productList already begins with "&productlist=", so it is joined with no separator of its own.
  return request.vendorParams + request.versionParams + "&email=" + EscapeCredential(request.email) +
         "&password=" + EscapeCredential(request.password) + request.productList;
}

// A text field of a record: encoded for the form, and "*", which ends a
// record, encoded too.
std::string RecordText(const std::string& text) {
  std::string encoded;
  // The '*' is replaced after encoding, so any '*' that FormEncode leaves as is cannot end the
  // record early: "A*B" becomes "A%2aB".
  for (const char c : FormEncode(text)) encoded += c == '*' ? std::string("%2a") : std::string(1, c);
  return encoded;
}

}  // namespace

std::string ProductListRecord(const CartEntry& entry) {
  const std::string bundleRef = FieldText(entry.bundleRef);
  // A bundle reference of 4 characters or fewer, or an empty one, gives way to the coupon code, so
  // the field carries one or the other.
  const std::string reference = bundleRef.size() > 4 ? bundleRef : FieldText(entry.couponCode);
  return FieldText(entry.productId) + "|" + RecordText(FieldText(entry.title)) + "|" + entry.price + "|" +
         RecordText(reference) + "|" + entry.tax + "|" + FieldText(entry.vendorId) + "|" +
         RecordText(FieldText(entry.vendorName)) + "|" + FieldText(entry.cartCode) + "*";
}

std::string CartSummaryText(int count) {
  // Only counts above 1 take the plural: 2 gives "items", while 1 and 0 give "item".
  return "Subtotal (" + CountText(count) + (count > 1 ? " items in cart):" : " item in cart):");
}

CardFormCheck CheckCardForm(const CardForm& card, bool storeReady, bool cartHasItems) {
  // Only lengths are checked here, not whether the characters are digits or the month is valid. An
  // incomplete form is reported before a short name, so the name message comes only once
  // everything else is filled.
  if (card.number.size() < 13 || card.expiry.size() != 4 || card.code.size() < 3 || !storeReady ||
      !cartHasItems)
    return CardFormCheck::kIncomplete;
  if (card.name.size() < 3) return CardFormCheck::kNameTooShort;
  return CardFormCheck::kComplete;
}

std::string PurchaseBody(const PurchaseRequest& request) {
  // The card goes into one buffer reserved for the whole body: no growth
  // leaves a copy behind in a freed block, and no text of its own holds it.
  const std::string account = AccountAndList(request);
  const CardForm& card = request.card;
  std::string body;
  // Each encoded value is allowed three times its length, enough if every character becomes a %XX
  // triple. The extra 128 covers the fixed field names and the gift flag.
  body.reserve(account.size() + request.taxRate.size() + request.totalText.size() +
               3 * (request.payPalSession.size() + card.name.size() + card.number.size() +
                    card.expiry.size() + card.code.size()) +
               128);
  body += "action=purchase";
  body += account;
  if (request.viaPayPal) {
    // A PayPal purchase sends the session token in the cardnum field and sends no name, expiry or
    // code.
    body += "&paypal=yes&cardnum=";
    AppendFormEncoded(body, request.payPalSession);
  } else {
    body += "&cname=";
    AppendFormEncoded(body, card.name);
    body += "&cardnum=";
    AppendFormEncoded(body, card.number);
    body += "&expdate=";
    AppendFormEncoded(body, card.expiry);
    body += "&ccv=";
    AppendFormEncoded(body, card.code);
  }
  body += request.giftMode ? "&gift=yes" : "&gift=no";
  body += "&taxrate=";
  body += request.taxRate;
  body += "&total=";
  body += request.totalText;
  return body;
}

std::string PayPalBody(const PurchaseRequest& request) {
  return "mode=setexp" + AccountAndList(request) + "&curtype=USD&total=" + request.totalText;
}

PurchaseOutcome ReadPurchaseReply(const std::string& reply) {
  if (StartsWith(reply, "approved|")) return PurchaseOutcome::kApproved;
  if (StartsWith(reply, "Error:")) return PurchaseOutcome::kError;
  if (StartsWith(reply, "Declined")) return PurchaseOutcome::kDeclined;
  if (StartsWith(reply, "no_serial")) return PurchaseOutcome::kNoSerial;
  return PurchaseOutcome::kNoAnswer;
}

std::string OrderNumber(const std::string& reply) {
  // 9 is the length of "approved|": "approved|A123" gives "A123", and any other reply gives an
  // empty text.
  return StartsWith(reply, "approved|") ? reply.substr(9) : std::string();
}

std::string ShownReplyText(const std::string& reply, std::size_t maxLength) {
  // With no NUL, find gives npos and min picks maxLength. "abc\0def" with 512 gives "abc".
  return reply.substr(0, std::min(reply.find('\0'), maxLength));
}

PayPalReply ReadPayPalReply(const std::string& reply, std::string* token) {
  // The token is cleared first, so a refused or undefined reply leaves it empty.
  token->clear();
  if (StartsWith(reply, "ok|")) {
    *token = reply.substr(3, kPayPalTokenLength);
    return PayPalReply::kSession;
  }
  return StartsWith(reply, "Error:") ? PayPalReply::kRefused : PayPalReply::kUndefined;
}

OrderInPurchases FindOrderInPurchases(const std::vector<std::string>& before,
                                      const std::vector<std::string>& after,
                                      const std::vector<std::string>& productIds, bool gift) {
  int looked = 0;
  int found = 0;
  for (const std::string& id : productIds) {
    const std::string lowerId = LowerCase(id);
    // A skipped product counts toward neither looked nor found. If every product is skipped, found
    // stays 0 and the result is kNone.
    if (!gift && OwnedIn(before, lowerId)) continue;
    ++looked;
    if (RecordsOf(after, lowerId) > RecordsOf(before, lowerId)) ++found;
  }
  // For products A and B, not a gift, with A owned before, only B is looked at. B going from 0
  // records to 1 gives kWhole; B staying at 0 gives kNone.
  if (found == 0) return OrderInPurchases::kNone;
  return found == looked ? OrderInPurchases::kWhole : OrderInPurchases::kPart;
}

std::vector<std::string> ExpiryYearTexts() {
  std::vector<std::string> years;
  // 2019 % 100 gives "19" and 2038 gives "38". No year in this range needs a leading zero, which
  // to_string would drop.
  for (int year = 2019; year <= 2038; ++year) years.push_back(std::to_string(year % 100));
  return years;
}

void WipeText(std::string& text) {
  // The whole buffer, also what lies beyond the text now held.
  text.resize(text.capacity());
  volatile char* bytes = &text[0];
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
  // clear keeps the capacity, so the zeroed buffer stays with the string rather than being freed.
  text.clear();
}

void WipeCard(CardForm& card) {
  WipeText(card.number);
  WipeText(card.expiry);
  WipeText(card.code);
  WipeText(card.name);
}
