/*
 * Checks the reader for an account's purchases reply and the lookup of one purchase record by
 * product id. A reply is a star-separated summary followed by bar-separated records. The reader
 * returns the record count or a failure code, and the finder searches the list the reader fills,
 * summary first.
 */
#include "account/purchase_records.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// Status, first name, a further field, tax rate and verified flag; a summary with fewer than these
// five fails.
const std::string kSummary = "success*Ann*Flight Club*0.07*1";

TEST(PurchasesReply, ResultsAndWhatIsKept) {
  const std::string longName(500, 'N');
  const std::string shortRecord = "abc*Title*file.exe";
  std::string wideRecord = "wide";
  // Gives a record of thirty star-separated fields, wide then f1 to f29, that must be kept whole.
  for (int i = 1; i < 30; ++i) wideRecord += "*f" + std::to_string(i);
  const struct {
    const char* name;
    std::string reply;
    int result;
    Texts purchases;  // empty: reply left untouched
    std::string firstName;
    std::string taxRate;
    std::string verified;
  } cases[] = {
      {"no records", kSummary, 0, {kSummary}, "Ann", "0.07", "1"},
      {"filler dropped", kSummary + "|#" + shortRecord, 1, {kSummary, shortRecord}, "Ann", "0.07", "1"},
      {"any filler", kSummary + "|\nabc|*def|\x01g", 3, {kSummary, "abc", "def", "g"}, "Ann", "0.07", "1"},
      {"filler only", kSummary + "|x", 1, {kSummary, ""}, "Ann", "0.07", "1"},
      {"30 fields kept whole", kSummary + "|-" + wideRecord, 1, {kSummary, wideRecord}, "Ann", "0.07", "1"},
      {"not verified", "success*Sam*x*0.00*0", 0, {"success*Sam*x*0.00*0"}, "Sam", "0.00", "0"},
      {"extra summary fields",
       "success*Sam*x*0.00*1*more",
       0,
       {"success*Sam*x*0.00*1*more"},
       "Sam",
       "0.00",
       "1"},
      {"long first name",
       "success*" + longName + "*x*0.07*1",
       0,
       {"success*" + longName + "*x*0.07*1"},
       longName,
       "0.07",
       "1"},
      {"Error: 2", "Error: 2*Jo*x*0.05*1", 0, {"Error: 2*Jo*x*0.05*1"}, "Jo", "0.05", "1"},
      {"Error: 2 has no records",
       "Error: 2*Jo*x*0.05*1*|#abc",
       0,
       {"Error: 2*Jo*x*0.05*1*"},
       "Jo",
       "0.05",
       "1"},
      {"trailing bar", kSummary + "|", kPurchasesFailed, {}, "", "", ""},
      {"empty record element", kSummary + "||#abc", kPurchasesFailed, {}, "", "", ""},
      {"four summary fields", "success*Ann*x*0.07", kPurchasesFailed, {}, "", "", ""},
      {"bare success", "success", kPurchasesFailed, {}, "", "", ""},
      {"short Error: 2", "Error: 2*Jo", kPurchasesFailed, {}, "", "", ""},
      {"rejected", "Error:1", kPurchasesRejected, {}, "", "", ""},
      {"rejected with text", "Error:1 wrong password", kPurchasesRejected, {}, "", "", ""},
      {"Error:2 without the blank", "Error:2*Jo*x*0.05*1", kPurchasesUnknownReply, {}, "", "", ""},
      {"empty", "", kPurchasesUnknownReply, {}, "", "", ""},
      {"web page", "<html><body>Down</body></html>", kPurchasesUnknownReply, {}, "", "", ""},
      {"status word is case-sensitive", "Success*Ann*x*0.07*1", kPurchasesUnknownReply, {}, "", "", ""},
  };
  for (const auto& c : cases) {
    PurchasesReply reply;
    reply.purchases = {"before"};
    // The list starts as "before", so a failed read can be seen to leave it alone. Each record
    // element loses its first character, whatever it is, so "|x" gives one empty record, while a
    // trailing bar or an empty element fails the whole reply. An "Error: 2" status with its blank
    // keeps the summary but drops records. "Error:1" is a rejection, and any other status,
    // capitalized success included, is unknown.
    EXPECT_EQ(ReadPurchasesReply(c.reply, reply), c.result) << c.name;
    if (c.purchases.empty()) {
      EXPECT_EQ(reply.purchases, Texts{"before"}) << c.name;
      continue;
    }
    EXPECT_EQ(reply.purchases, c.purchases) << c.name;
    EXPECT_EQ(reply.summary.firstName, c.firstName) << c.name;
    EXPECT_EQ(reply.summary.taxRate, c.taxRate) << c.name;
    EXPECT_EQ(reply.summary.verified, c.verified) << c.name;
  }
}

TEST(FindPurchaseRecord, WholeRecordByIdIgnoringCaseAndVouchers) {
  const std::string longRecord =
      "sc-glenmoor*Glenmoor*" + std::string(250, 'f') + "*1.3**x**CERT**02**32.00*1*100877";
  // The summary element is never matched, so the id success finds nothing, and an empty record is
  // passed over without harm.
  const Texts purchases = {
      "success*Ann*x*0.07*1",
      "gift*Gift Card*VOUCHER*****G-1",
      "AbC*First*a.exe",
      "abc*Second*b.exe",
      "gift*Gift Product*gift.exe",
      longRecord,
      "onlyid",
      "",
  };
  const struct {
    const char* id;
    int result;
    std::string record;
  } cases[] = {
      {"abc", 1, "AbC*First*a.exe"},
      {"ABC", 1, "AbC*First*a.exe"},
      {"gift", 1, "gift*Gift Product*gift.exe"},
      {"SC-GLENMOOR", 1, longRecord},
      {"onlyid", 1, "onlyid"},
      {"ab", 0, ""},
      {"success", 0, ""},
      {"missing", 0, ""},
  };
  for (const auto& c : cases) {
    std::string record = "unchanged";
    // The id must equal the whole first field, ignoring case. Records whose third field is VOUCHER
    // are skipped, so gift finds the second gift record. The record is written only on a match,
    // and a null out is accepted.
    EXPECT_EQ(FindPurchaseRecord(purchases, c.id, &record), c.result) << c.id;
    EXPECT_EQ(record, c.result == 1 ? c.record : "unchanged") << c.id;
  }
  EXPECT_EQ(FindPurchaseRecord({"success*Ann*x*0.07*1", "v*Voucher*VOUCHER"}, "V", nullptr), 0);
  EXPECT_EQ(FindPurchaseRecord({}, "abc", nullptr), 0);
}

}  // namespace
