/*
 * Builds the coupon request's form body and turns the store's "|"-separated reply into a
 * CouponReply; CouponRefusalMessage then picks the text shown to the customer when the store
 * refuses.
 */
#include "cart/coupon_rules.h"

#include <vector>

#include "net/reply_text.h"

std::string CouponRequestBody(const std::string& email, const std::string& password,
                              const std::string& vendorId, const std::string& productId,
                              const std::string& code) {
  return "email=" + EscapeCredential(email) + "&password=" + EscapeCredential(password) +
         "&vendorid=" + vendorId + "&productid=" + productId + "&coupon=" + EscapeCredential(code);
}

// read starts as kFailed, so a reply that does not split into exactly two parts, such as
// "success|1|2" or a bare "error", comes back as kFailed with every text empty.
CouponReply ReadCouponReply(const std::string& reply, bool lookup) {
  CouponReply read;
  const std::vector<std::string> parts = SplitText(reply, '|');
  if (parts.size() != 2) return read;
  if (parts[0] != "success") {
    read.kind = CouponReplyKind::kRefused;
    read.message = parts[1];
    return read;
  }
  read.kind = CouponReplyKind::kApplied;
  if (!lookup) {
    read.price = parts[1];
    return read;
  }
  // A lookup reply "success|9.99*SPRING" gives price "9.99" and code "SPRING"; without a "*" only
  // the price is set.
  const std::vector<std::string> priceAndCode = SplitText(parts[1], '*');
  read.price = priceAndCode[0];
  if (priceAndCode.size() > 1) read.code = priceAndCode[1];
  return read;
}

std::string CouponRefusalMessage(const std::string& serverMessage) {
  // "We could not find that code" is shown as it stands; any other text is wrapped in the general
  // error message.
  if (StartsWith(serverMessage, "We ")) return serverMessage;
  return "There was an error applying the coupon. The message received from the server is:\r\n\r\n" +
         serverMessage;
}
