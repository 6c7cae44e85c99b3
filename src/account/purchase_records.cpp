/*
 * Parses the store's purchases reply into an account summary and a list of purchase records, and
 * finds a record by product id. ReadPurchasesReply splits the reply on '|' and reads the
 * '*'-separated summary from the first element. It then strips one leading character from each
 * later element. FindPurchaseRecord walks the records from index 1, because index 0 holds the
 * summary text.
 */
#include "account/purchase_records.h"

#include <algorithm>
#include <cctype>

#include "net/reply_text.h"

namespace {

const char kSuccess[] = "success";
const char kRejected[] = "Error:1";
// The blank after the colon belongs to the word.
const char kNothingBought[] = "Error: 2";
const char kVoucher[] = "VOUCHER";
const std::size_t kSummaryFieldCount = 5;

// Needs at least five '*' fields and ignores any beyond the fifth; on failure summary is left
// untouched.
bool ReadSummary(const std::string& header, AccountSummary& summary) {
  const std::vector<std::string> fields = SplitText(header, '*');
  if (fields.size() < kSummaryFieldCount) return false;
  summary = {fields[0], fields[1], fields[2], fields[3], fields[4]};
  return true;
}

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

int ReadPurchasesReply(const std::string& text, PurchasesReply& reply) {
  std::vector<std::string> elements = SplitText(text, '|');
  // This is a prefix test on the first element, so a header such as "success*Ann*..." matches.
  if (StartsWith(elements[0], kSuccess)) {
    PurchasesReply read;
    if (!ReadSummary(elements[0], read.summary)) return kPurchasesFailed;
    // Each record comes after one filler character.
    for (std::size_t i = 1; i < elements.size(); ++i) {
      if (elements[i].empty()) return kPurchasesFailed;
      elements[i].erase(0, 1);
    }
    read.purchases = std::move(elements);
    reply = std::move(read);
    // Element 0 is the summary, so it is not counted: a summary and three records make four
    // elements, and this returns 3.
    return static_cast<int>(reply.purchases.size() - 1);
  }
  if (StartsWith(text, kRejected)) return kPurchasesRejected;
  if (StartsWith(text, kNothingBought)) {
    PurchasesReply read;
    // The summary is read from the whole reply text here, not from elements[0].
    if (!ReadSummary(text, read.summary)) return kPurchasesFailed;
    // Only the summary element is kept, so a lookup that starts at index 1 finds nothing.
    read.purchases = {elements[0]};
    reply = std::move(read);
    return 0;
  }
  return kPurchasesUnknownReply;
}

int FindPurchaseRecord(const std::vector<std::string>& purchases, const std::string& productId,
                       PurchaseRecord* record) {
  const std::string wanted = LowerCase(productId);
  for (std::size_t i = 1; i < purchases.size(); ++i) {
    const std::vector<std::string> fields = SplitText(purchases[i], '*');
    // Both sides are lower-cased, so "ABC-1" matches a record id of "abc-1".
    if (LowerCase(fields[kPurchaseProductId]) != wanted) continue;
    // A record with fewer than three fields is never skipped as a voucher.
    if (fields.size() > kPurchaseFiles && fields[kPurchaseFiles] == kVoucher) continue;
    if (record) *record = purchases[i];
    return 1;
  }
  return 0;
}
