// The coupon request's body and the reading of its reply. No window code.
#pragma once

#include <string>

// The longest reply the coupon request takes; a longer one, or one with a
// NUL byte, is a failed exchange rather than a cut (and wrongly read) reply.
const std::size_t kCouponReplyLimit = 199;
// A typed coupon code holds at most this many characters.
const std::size_t kCouponCodeLimit = 24;

// The form body of "/k7coupon1.asp" up to the client's version fragment;
// e-mail, password and code go through the credential escaping, so that the
// store reads them back unchanged.
std::string CouponRequestBody(const std::string& email, const std::string& password,
                              const std::string& vendorId, const std::string& productId,
                              const std::string& code);

enum class CouponReplyKind {
  kFailed,   // not two parts separated by "|"
  kRefused,  // the store's message in `message`
  kApplied,  // the new price in `price`; `code` is the code found by "auto"
};

struct CouponReply {
  CouponReplyKind kind = CouponReplyKind::kFailed;
  std::string message;
  std::string price;
  std::string code;
};

// Reads "success|PRICE" (a typed code) or "success|PRICE*CODE" (a lookup, for
// which lookup is true); anything else of two parts is a refusal.
CouponReply ReadCouponReply(const std::string& reply, bool lookup);

// The message shown for a refusal: the store's own when it begins "We ".
std::string CouponRefusalMessage(const std::string& serverMessage);
