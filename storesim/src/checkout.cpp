// Purchases by card and by PayPal, the store's PayPal page and the terms page.
// What an approved purchase buys stays in the account, and in the state
// directory across restarts, until the next reset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "account_store.h"
#include "sim.h"

namespace storesim {

namespace {

// Test cards: the number decides the outcome. Any other number, such as
// 4000000000000002, is declined.
const char kCardApproved[] = "4111111111111111";
const char kCardError[] = "4000000000000119";
const char kCardNoSerial[] = "4000000000000127";
// Charges, then drops the connection without a reply.
const char kCardChargeThenDrop[] = "4000000000000259";

const int kFirstOrderNumber = 12345;

Response htmlPage(const std::string& title, const std::string& content, int status = 200) {
  Response r;
  r.status = status;
  r.contentType = "text/html";
  r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"us-ascii\"><title>" + title +
           "</title></head>\n<body>\n<h1>" + title + "</h1>\n" + content + "</body></html>\n";
  return r;
}

std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The raw (still encoded) value of a form field, so that the product list is split
// at its own separators before its fields are decoded.
std::string rawFormValue(const std::string& body, const std::string& name) {
  const std::string key = name + "=";
  size_t at = 0;
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    if (body.compare(at, key.size(), key) == 0) return body.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return "";
}

std::string twoDecimals(double amount) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

// Cents of an amount as the catalog and coupons write it ("29.95", "10",
// "9.9"); -1 for anything else ("legacy", "beta", "free", "-5", "inf").
long long amountCents(const std::string& text) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string cents = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.empty() || whole.size() > 9 || !allDigits(whole) || cents.size() > 2 ||
      (!cents.empty() && !allDigits(cents)) || (point != std::string::npos && cents.empty()))
    return -1;
  return std::stoll(whole) * 100 + (cents.empty() ? 0 : std::stoll(cents) * (cents.size() == 1 ? 10 : 1));
}

// Cents of a line's price or tax as an order must write it: digits, ".", two digits.
long long lineCents(const std::string& text) {
  const size_t point = text.find('.');
  if (point == std::string::npos || text.size() - point != 3) return -1;
  return amountCents(text);
}

bool isBundleId(const std::string& id) { return id.size() > 4 && lowerCase(id.substr(0, 5)) == "bndl-"; }

const Product* visibleProduct(const Vendor& vendor, const std::string& id) {
  const Product* found = nullptr;
  for (const Product& p : vendor.products)
    if (p.id() == id && p.fields[kHidden] == "No") found = &p;
  return found;
}

// What the product costs alone: the sale price when it is lower; -1 when it is not sold.
long long aloneCents(const Product& product) {
  const long long list = amountCents(product.fields[kPrice]);
  const long long sale = amountCents(product.fields[kSalePrice]);
  return list >= 0 && sale >= 0 && sale < list ? sale : list;
}

// The list price less percent, rounded to cents with halves up.
long long discountedCents(const Product& product, double percent) {
  const double list = std::strtod(product.fields[kPrice].c_str(), nullptr);
  return static_cast<long long>(std::floor(list * ((100 - percent) / 100) * 100 + 0.5));
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t end; (end = text.find(separator, at)) != std::string::npos; at = end + 1)
    parts.push_back(text.substr(at, end - at));
  parts.push_back(text.substr(at));
  return parts;
}

// The bundle's percentage off a component it holds; false when it holds no
// such component or its offer is none.
bool bundlePercent(const Vendor& vendor, const std::string& bundleId, const std::string& productId,
                   double* percent) {
  const Product* bundle = visibleProduct(vendor, bundleId);
  if (!bundle) return false;
  const std::vector<std::string> offer = splitAt(bundle->fields[kBundleOffer], '|');
  std::string digits = offer[0];
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (offer.size() < 2 || digits.empty() || digits.size() > 3 || !allDigits(digits)) return false;
  *percent = (negative ? -1 : 1) * std::atof(digits.c_str());
  if (*percent > 100) return false;
  const std::vector<std::string> ids = splitAt(offer[1], ',');
  return std::find(ids.begin(), ids.end(), productId) != ids.end();
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace

// The prices, in cents, at which the store sells a line's product: alone;
// at its bundle's discount (never above alone); at a partner offer of
// another line's product; at the coupon the line names, or any coupon the
// account could use when the line names the product's partner instead.
std::vector<long long> Simulator::storePrices(const Vendor& vendor, const Account& account,
                                              const std::vector<OrderLine>& lines, const OrderLine& line) {
  const Product& product = *line.product;
  const long long alone = aloneCents(product);
  std::vector<long long> prices = {alone};
  const std::string& reference = line.reference;
  if (isBundleId(reference)) {
    double percent = 0;
    if (bundlePercent(vendor, reference, product.id(), &percent))
      prices.push_back(std::min(alone, discountedCents(product, percent)));
    return prices;
  }
  for (const OrderLine& other : lines) {
    if (other.reference != product.id()) continue;
    const std::vector<std::string> offer = splitAt(other.product->fields[kBundleOffer], '|');
    const double percent = std::atof(offer[0].c_str());
    if (offer.size() == 2 && offer[1] == product.id() && percent > 5 && percent <= 100) {
      const long long offered = discountedCents(product, percent);
      if (offered < alone) prices.push_back(offered);
    }
  }
  const std::vector<std::string> offer = splitAt(product.fields[kBundleOffer], '|');
  const bool namesPartner = !reference.empty() && offer.size() == 2 && offer[1] == reference;
  if (!reference.empty())
    for (const std::string& price :
         couponPrices(vendor, account, product.id(), namesPartner ? "" : reference))
      if (amountCents(price) >= 0) prices.push_back(amountCents(price));
  return prices;
}

// A strict store prices every line itself and sells nothing twice. Empty
// when the order is one it takes, otherwise the "Error: ..." reply.
std::string Simulator::checkPrices(const Order& order, const std::vector<OrderLine>& lines, bool gift) {
  for (const OrderLine& line : lines) {
    const std::string& id = line.product->id();
    if (line.price.rfind('-', 0) == 0 || line.tax.rfind('-', 0) == 0)
      return "Error: The price of " + id + " is negative.";
    const long long price = lineCents(line.price);
    if (price < 0 || lineCents(line.tax) < 0) return "Error: The price of " + id + " is not a price.";
    if (aloneCents(*line.product) < 0) return "Error: Product " + id + " is not for sale.";
    if (!gift && ownsProduct(*order.account, order.vendor->id, id))
      return "Error: Product " + id + " is already in your library.";
    const std::vector<long long> prices = storePrices(*order.vendor, *order.account, lines, line);
    if (std::find(prices.begin(), prices.end(), price) == prices.end())
      return "Error: The price " + line.price + " of " + id + " is not the store's price (" +
             twoDecimals(static_cast<double>(prices[0]) / 100) + ").";
  }
  return "";
}

// Checks what a purchase and a PayPal session have in common: the vendor, the
// account, the product list (priced by the store itself unless it trusts the
// client) against the total. Empty when it is all well, otherwise the
// "Error: ..." reply.
std::string Simulator::checkOrder(const Request& req, const Form& form, Order* order) {
  auto vendor = seed_.vendors.find(form.get("vendorid"));
  if (vendor == seed_.vendors.end() || form.get("vendorpwd") != vendor->second.password)
    return "Error: The vendor information is invalid.";
  order->vendor = &vendor->second;
  // The account is in seed_, which this simulator owns and changes.
  order->account = const_cast<Account*>(findAccount(seed_, form.get("email"), form.get("password")));
  if (!order->account) return "Error: Invalid Kestrum account email or password.";
  // Records of eight fields joined by "|", each ended by "*".
  const std::string list = rawFormValue(req.body, "productlist");
  if (!trustPrices_ && list.empty()) return "Error: The order is empty.";
  std::vector<OrderLine> lines;
  double sum = 0;
  size_t start = 0;
  for (size_t end; (end = list.find('*', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> fields;
    const std::string record = list.substr(start, end - start);
    size_t at = 0;
    for (size_t bar; (bar = record.find('|', at)) != std::string::npos; at = bar + 1)
      fields.push_back(formDecode(record.substr(at, bar - at)));
    fields.push_back(formDecode(record.substr(at)));
    if (fields.size() != 8) return "Error: The product list is malformed.";
    const Product* product = nullptr;
    for (const Product& p : vendor->second.products)
      if (p.id() == fields[0] && p.fields[kHidden] == "No") product = &p;
    if (!product || fields[5] != vendor->first) return "Error: Product " + fields[0] + " is not sold here.";
    sum += std::atof(fields[2].c_str()) + std::atof(fields[4].c_str());
    order->products.push_back(product);
    lines.push_back({product, fields[2], fields[3], fields[4]});
  }
  if (order->products.empty() || start != list.size()) return "Error: The product list is malformed.";
  if (!trustPrices_) {
    const std::string refusal = checkPrices(*order, lines, form.get("gift") == "yes");
    if (!refusal.empty()) return refusal;
  }
  const std::string total = form.get("total");
  if (!trustPrices_ && total.rfind("$-", 0) == 0) return "Error: The total " + total + " is negative.";
  if (total.size() < 2 || total[0] != '$' || std::fabs(std::atof(total.c_str() + 1) - sum) > 0.004)
    return "Error: The total " + total + " does not match the order (" + twoDecimals(sum) + ").";
  order->total = total;
  return "";
}

// Adds the order to the account; a gift buys a voucher per product.
std::string Simulator::fulfil(const Order& order, bool gift) {
  const std::string number = "A" + std::to_string(nextOrder_++);
  for (const Product* product : order.products) {
    if (!gift && ownsProduct(*order.account, order.vendor->id, product->id())) continue;
    Purchase purchase;
    purchase.vendorId = order.vendor->id;
    purchase.fields[kPurchaseProductId] = product->id();
    purchase.fields[kPurchaseTitle] = product->fields[kTitle];
    purchase.fields[kPurchaseFiles] = gift ? "VOUCHER" : product->id() + "-setup.exe";
    purchase.fields[kPurchaseVersion] = gift ? "" : "1.0.0";
    purchase.fields[kPurchaseSize] = gift ? "" : "10485760";
    purchase.fields[kPurchaseField5] = today();
    purchase.fields[kPurchaseCertificate] = (gift ? "GIFT-" : "CLD-") + number;
    purchase.fields[kPurchaseCartCode] = product->fields[kCartAttribute];
    purchase.fields[kPurchaseListPrice] = product->fields[kPrice];
    purchase.fields[kPurchasePostProcess] = "0";
    purchase.fields[kPurchaseOrder] = number;
    order.account->purchases.push_back(std::move(purchase));
  }
  // Bought is bought: the purchases outlive a restart of the store.
  saveAccount(stateDir_, *order.account);
  return number;
}

// The purchase script: a card or an approved PayPal session pays for the list.
Response Simulator::purchase(const Request& req, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  if (form.get("action") != "purchase") return textReply("Error: Unknown request.");
  // A used or unknown PayPal session pays for nothing, whatever the order.
  if (form.get("paypal") == "yes" && !payPal_.count(form.get("cardnum")))
    return textReply("Error: Unknown PayPal session.");
  Order order;
  const std::string refusal = checkOrder(req, form, &order);
  if (!refusal.empty()) return textReply(refusal);
  const bool gift = form.get("gift") == "yes";
  const std::string card = form.get("cardnum");
  if (form.get("paypal") == "yes") {
    auto session = payPal_.find(card);
    if (session == payPal_.end()) return textReply("Error: Unknown PayPal session.");
    if (!session->second.approved) return textReply("Error: The PayPal payment has not been approved.");
    if (session->second.total != order.total)
      return textReply("Error: The PayPal payment was approved for another amount.");
    payPal_.erase(session);
    return textReply("approved|" + fulfil(order, gift));
  }
  if (form.get("cname").size() < 3 || form.get("expdate").size() != 4 || !allDigits(form.get("expdate")) ||
      !allDigits(form.get("ccv")) || !allDigits(card))
    return textReply("Error: The card details are incomplete.");
  if (card == kCardApproved) return textReply("approved|" + fulfil(order, gift));
  if (card == kCardError) return textReply("Error: The card processor is not available.");
  if (card == kCardNoSerial) return textReply("no_serial");
  if (card == kCardChargeThenDrop) {
    fulfil(order, gift);
    Response r;
    r.disposition = Disposition::DropClose;
    return r;
  }
  return textReply("Declined: The card issuer declined the transaction.");
}

// "mode=setexp" opens a PayPal session for an order; "action=approve" is the
// page's Approve button; a GET with "session" is the page itself.
Response Simulator::payPal(const Request& req, const Form& form) {
  std::lock_guard<std::mutex> lock(mu_);
  if (form.get("mode") == "setexp") {
    Order order;
    const std::string refusal = checkOrder(req, form, &order);
    if (!refusal.empty()) return textReply(refusal);
    if (form.get("curtype") != "USD") return textReply("Error: Only USD is accepted.");
    static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string token;
    while (token.size() < 16) token += kLetters[pick(random_)];
    payPal_[token] = {order.total, false};
    return textReply("ok|" + token);
  }
  auto session = payPal_.find(form.get("session"));
  if (session == payPal_.end())
    return htmlPage("PayPal", "<p>This PayPal session is unknown or has been used.</p>\n", 404);
  const std::string token = htmlEscape(session->first);
  if (form.get("action") == "approve" && req.method == "POST") {
    session->second.approved = true;
    return htmlPage("PayPal", "<p>Payment of " + htmlEscape(session->second.total) +
                                  " approved.</p>\n<p>Return to the Kestrum Agent and press "
                                  "\"2. Complete PayPal Purchase\".</p>\n");
  }
  return htmlPage("PayPal", "<p>Kestrum store order, total " + htmlEscape(session->second.total) +
                                " (USD).</p>\n"
                                "<form method=\"post\" action=\"/k7paypal1.asp\">\n"
                                "<input type=\"hidden\" name=\"action\" value=\"approve\">\n"
                                "<input type=\"hidden\" name=\"session\" value=\"" +
                                token +
                                "\">\n"
                                "<button type=\"submit\">Approve</button>\n</form>\n");
}

// Pages the agent opens in the browser: "page=tos" is the terms of service.
Response Simulator::storePage(const Request&, const Form& form) {
  if (form.get("page") != "tos") return htmlPage("Not Found", "<p>No such page.</p>\n", 404);
  return htmlPage("Kestrum Terms of Service",
                  "<p>These terms apply to every purchase made through the Kestrum store.</p>\n"
                  "<p>Products are licensed to the purchasing account for personal use. Orders are "
                  "charged in US dollars; a receipt is sent by e-mail.</p>\n");
}

// "Forgot your Password?" in the Login dialog opens this page.
Response Simulator::lostPasswordPage(const Request&, const Form&) {
  return htmlPage("Reset your Kestrum password",
                  "<p>This is the demo store: it sends no mail and resets no passwords.</p>\n"
                  "<p>The demo accounts and their passwords are listed in storesim's README; "
                  "a new account can be created from the Login dialog.</p>\n");
}

void Simulator::resetCheckout() {
  payPal_.clear();
  trustPrices_ = false;
  nextOrder_ = kFirstOrderNumber;
}

void Simulator::continueOrderNumbers() {
  for (const Account& account : seed_.accounts) {
    for (const Purchase& p : account.purchases) {
      const std::string& order = p.fields[kPurchaseOrder];
      if (order.size() < 2 || order.size() > 9 || order[0] != 'A' ||
          order.find_first_not_of("0123456789", 1) != std::string::npos)
        continue;
      nextOrder_ = std::max(nextOrder_, std::stoi(order.substr(1)) + 1);
    }
  }
}

}  // namespace storesim
