// The purchases reply: the account summary and one PurchaseRecord per bought
// product, and the lookup of a record by product id. No window code, so it
// also builds natively.
#pragma once

#include <string>
#include <vector>

// One bought product as received: fourteen fields separated by "*".
using PurchaseRecord = std::string;

// Positions of the record fields that the lookup reads.
enum PurchaseField {
  kPurchaseProductId = 0,
  kPurchaseFiles = 2,  // one file name, "name:size/name:size...", or "VOUCHER"
};

// The header of a purchases reply: status, first name, an account text the
// program does not use, tax rate, and "1" for a verified account.
struct AccountSummary {
  std::string status;
  std::string firstName;
  std::string accountText;
  std::string taxRate;
  std::string verified;
};

// Results of the purchases request besides a count of records (0 or more).
enum PurchasesResult {
  kPurchasesNotReady = -1,       // the store is not ready; nothing sent
  kPurchasesNoCredentials = -2,  // e-mail under 6 or password under 8 characters; nothing sent
  kPurchasesRejected = -3,       // "Error:1": wrong e-mail or password
  kPurchasesUnknownReply = -4,   // any other reply, an empty one included
  kPurchasesFailed = -6,         // the exchange or the reply could not be handled
};

const std::size_t kMinEmailLength = 6;
const std::size_t kMinPasswordLength = 8;

struct PurchasesReply {
  AccountSummary summary;
  // Element 0 is the summary text, then the records in reply order.
  std::vector<std::string> purchases;
};

// Reads a purchases reply: the number of records on "success", 0 on
// "Error: 2" (logged in, nothing bought), or a PurchasesResult. reply is
// filled only when the account is logged in. A summary of fewer than five
// fields or an empty record element is kPurchasesFailed.
int ReadPurchasesReply(const std::string& text, PurchasesReply& reply);

// 1 and the whole record (when record is given) of the first purchase whose
// product id equals productId without regard to letter case, skipping
// vouchers; 0 when there is none. purchases[0] is the summary.
int FindPurchaseRecord(const std::vector<std::string>& purchases, const std::string& productId,
                       PurchaseRecord* record);
