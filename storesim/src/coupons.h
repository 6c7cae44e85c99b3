// Coupons of the simulated store: typed codes and "auto" upgrade discounts,
// read from DATA/vendors/<vendor id>/coupons.txt, and the coupon reply.
#pragma once

#include <string>
#include <vector>

namespace storesim {

struct Account;
struct Vendor;

// A typed code. Without a product it is good for every product.
struct Coupon {
  std::string code;     // compared without regard to letter case
  std::string product;  // empty: any product
  std::string price;    // the new price, sent as it stands (even when not a number)
  std::string refusal;  // when set, the code is refused with this message
};

// What "auto" finds: owning `owned` brings `product` down to `price`.
struct Upgrade {
  std::string owned;
  std::string product;
  std::string price;
  std::string code;
};

struct CouponBook {
  std::vector<Coupon> coupons;
  std::vector<Upgrade> upgrades;
};

// Parses a coupons file: blocks of "key: value" lines separated by blank
// lines; a block with "owned" is an upgrade, any other a typed code.
bool parseCoupons(const std::string& text, const std::string& source, CouponBook* out, std::string* error);

// The reply to "/k7coupon1.asp" for a logged-in account (nullptr when the
// e-mail and password name none): "success|PRICE" for a typed code,
// "success|PRICE*CODE" for an upgrade found by "auto", else "fail|" and a
// message.
std::string couponReply(const Vendor& vendor, const Account* account, const std::string& productId,
                        const std::string& code);

// Whether the account owns a vendor's product (a voucher is not owning it).
bool ownsProduct(const Account& account, const std::string& vendorId, const std::string& productId);

// The prices (as written in the coupons file) that a coupon code gives the
// account for a product: a typed code's, or an upgrade's found by "auto".
// With an empty code, every price a code could give it.
std::vector<std::string> couponPrices(const Vendor& vendor, const Account& account,
                                      const std::string& productId, const std::string& code);

}  // namespace storesim
