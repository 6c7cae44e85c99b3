// Coupons of the simulated store.
#include "coupons.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "catalog.h"
#include "seed_text.h"

namespace storesim {

namespace {

// Works on unsigned char so that bytes above 127 reach toupper as valid values; typed codes are
// stored and compared in this upper-case form.
std::string upperCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Any product in the vendor's list counts, hidden ones included.
bool sells(const Vendor& vendor, const std::string& productId) {
  for (const Product& p : vendor.products)
    if (p.id() == productId) return true;
  return false;
}

}  // namespace

// Appends to out block by block, so on failure out still holds the blocks read before the bad one.
bool parseCoupons(const std::string& text, const std::string& source, CouponBook* out, std::string* error) {
  const std::vector<std::string> ls = lines(text);
  size_t next = 0;
  while (next < ls.size()) {
    std::map<std::string, std::string> kv;
    size_t bodyStart = 0;
    if (!parseHeaderBlock(ls, &bodyStart, &kv, source, error, next)) return false;
    // Moves to the next block, or to the end when parseHeaderBlock did not advance, so the loop
    // always ends; a block with no keys is skipped.
    next = bodyStart > next ? bodyStart : ls.size();
    if (kv.empty()) continue;
    for (const auto& entry : kv) {
      // Replies join their fields with "|", so a value holding one would split a reply.
      if (!plainText(entry.second, false) || entry.second.find('|') != std::string::npos) {
        *error = source + ": \"" + entry.first + "\" must be plain text without \"|\"";
        return false;
      }
    }
    if (kv.count("owned")) {
      Upgrade u{kv["owned"], kv["product"], kv["price"], kv["code"]};
      // The four operator[] calls above insert any missing key as empty, so a size of 4 means
      // there is no extra key, and the empty checks catch the missing ones.
      if (u.product.empty() || u.price.empty() || u.code.empty() || kv.size() != 4) {
        *error = source + ": an upgrade needs exactly owned, product, price and code";
        return false;
      }
      out->upgrades.push_back(u);
      continue;
    }
    for (const auto& entry : kv) {
      if (entry.first != "code" && entry.first != "product" && entry.first != "price" &&
          entry.first != "refusal") {
        *error = source + ": unknown coupon key \"" + entry.first + "\"";
        return false;
      }
    }
    Coupon c{upperCase(kv["code"]), kv["product"], kv["price"], kv["refusal"]};
    // Exactly one of price and refusal must be set; both set, or both empty, is refused.
    if (c.code.empty() || c.price.empty() == c.refusal.empty()) {
      *error = source + ": a coupon needs a code and either a price or a refusal";
      return false;
    }
    out->coupons.push_back(c);
  }
  return true;
}

std::string couponReply(const Vendor& vendor, const Account* account, const std::string& productId,
                        const std::string& code) {
  if (!account) return "fail|We could not verify your account. Please log in again.";
  if (!sells(vendor, productId)) return "fail|We could not find this product in the store.";
  // The first upgrade in file order for this product whose owned product the account has wins.
  if (code == "auto") {
    for (const Upgrade& u : vendor.coupons.upgrades)
      if (u.product == productId && ownsProduct(*account, vendor.id, u.owned))
        return "success|" + u.price + "*" + u.code;
    return "fail|We could not find an upgrade discount for this product.";
  }
  // The first coupon with the code decides: one bound to another product fails even if a later
  // coupon with the same code would fit.
  for (const Coupon& c : vendor.coupons.coupons) {
    if (c.code != upperCase(code)) continue;
    if (!c.product.empty() && c.product != productId)
      return "fail|We are sorry, this coupon is not valid for the selected product.";
    if (!c.refusal.empty()) return "fail|" + c.refusal;
    return "success|" + c.price;
  }
  return "fail|We could not find the coupon code you entered.";
}

// Product ids compare with letter case; vouchers, which gift purchases record, never count.
bool ownsProduct(const Account& account, const std::string& vendorId, const std::string& productId) {
  for (const Purchase& p : account.purchases)
    if (p.vendorId == vendorId && p.fields[kPurchaseProductId] == productId &&
        p.fields[kPurchaseFiles] != "VOUCHER")
      return true;
  return false;
}

std::vector<std::string> couponPrices(const Vendor& vendor, const Account& account,
                                      const std::string& productId, const std::string& code) {
  std::vector<std::string> prices;
  const std::string wanted = upperCase(code);
  // An empty code takes every coupon for the product and every upgrade the account qualifies for;
  // refused coupons give no price.
  for (const Coupon& c : vendor.coupons.coupons)
    if ((code.empty() || c.code == wanted) && (c.product.empty() || c.product == productId) &&
        c.refusal.empty())
      prices.push_back(c.price);
  for (const Upgrade& u : vendor.coupons.upgrades)
    if ((code.empty() || upperCase(u.code) == wanted) && u.product == productId &&
        ownsProduct(account, vendor.id, u.owned))
      prices.push_back(u.price);
  return prices;
}

}  // namespace storesim
