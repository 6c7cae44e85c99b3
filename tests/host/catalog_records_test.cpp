/*
 * Checks the catalog reply parser and the two row fillers against replies built by hand. Record
 * joins fields with byte 0x01, and in a reply each product record starts with byte 0x02 after a
 * header. ParseCatalogReply returns either a product count or a kCatalog status, and it must leave
 * one row per counted product. FillCatalogRow splits a single record into the fixed-width fields
 * of a CatalogRow. FillCatalogProduct then copies a row into the narrower CatalogProduct, and
 * FieldText reads a fixed field back as a string.
 */
#include "catalog/catalog_records.h"

#include <gtest/gtest.h>

#include <memory>

#include "net/reply_text.h"

namespace {

// Puts no separator before the first field, so {"a","b"} gives "a\x01b" and an empty list gives an
// empty record.
std::string Record(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) record += (i ? "\x01" : "") + fields[i];
  return record;
}

TEST(ParseCatalogReply, RecognisesStatusRepliesAndCountsProducts) {
  // Everything before the first 0x02 is header and counts as no product, which is why the reply
  // "header" alone parses as empty.
  const std::string product = "\x02" + Record({"p1", "Title", "9.95"});
  const struct {
    const char* name;
    std::string reply;
    int result;
  } cases[] = {
      {"refused version", "err:version", kCatalogOldVersion},
      {"version then more", "err:versionX", kCatalogEmpty},
      {"web page", "<!DOCTYPE html><p>", kCatalogWebPage},
      {"lower-case doctype is data", "<!doctype html>", kCatalogEmpty},
      {"error", "Error:1", kCatalogEmpty},
      {"error with text", "Error:1 vendor disabled" + product, kCatalogEmpty},
      {"empty", "", kCatalogEmpty},
      {"header only", "header", kCatalogEmpty},
      {"one product", "header" + product, 1},
      {"two products", "header" + product + product, 2},
      {"empty records count", "header\x02\x02", 2},
      {"too many records", std::string(kMaxCatalogProducts + 1, '\x02'), kCatalogFailed},
  };
  // Rows start with one entry, so each case shows that parsing resizes the table instead of
  // appending to it. The last case, kMaxCatalogProducts + 1 bare 0x02 bytes, is one record over
  // the limit and fails.
  for (const auto& c : cases) {
    std::vector<std::string> records{"stale"};
    std::vector<CatalogRow> rows(1);
    // The length is passed separately from the text, as a long.
    EXPECT_EQ(ParseCatalogReply(c.reply, static_cast<long>(c.reply.size()), records, rows), c.result)
        << c.name;
    // Any result that is not above zero must leave no rows. The reply "header\x02\x02" counts two
    // empty records and must leave two rows.
    EXPECT_EQ(rows.size(), c.result > 0 ? static_cast<std::size_t>(c.result) : 0u) << c.name;
  }
}

// A zero length with no text is the empty catalog, and it adds nothing to the records list.
TEST(ParseCatalogReply, NothingReceivedIsAnEmptyCatalog) {
  std::vector<std::string> records;
  std::vector<CatalogRow> rows;
  EXPECT_EQ(ParseCatalogReply("", 0, records, rows), kCatalogEmpty);
  EXPECT_TRUE(records.empty());
}

// Field 0 is 40 characters and field 4 is 20000, both wider than their slots, so the checks below
// show the cut widths of 16 and 15000.
TEST(CatalogRow, FieldsLandInOrderAndAreCutToTheirWidth) {
  std::vector<std::string> fields;
  for (int i = 0; i < 19; ++i) fields.push_back("f" + std::to_string(i));
  fields[0] = std::string(40, 'i');
  fields[4] = std::string(20000, 'd');
  // The description alone holds 15000 characters, so the row is kept on the heap, not the stack.
  auto row = std::make_unique<CatalogRow>();
  FillCatalogRow(Record(fields), *row);
  EXPECT_EQ(FieldText(row->productId), std::string(16, 'i'));
  EXPECT_EQ(FieldText(row->description).size(), 15000u);
  EXPECT_EQ(FieldText(row->title), "f1");
  EXPECT_EQ(FieldText(row->hidden), "f7");
  EXPECT_EQ(FieldText(row->salePrice), "f12");
  EXPECT_EQ(FieldText(row->cartAttribute), "f1");  // width 3 holds two characters
  EXPECT_EQ(FieldText(row->supportUrl), "f16");
  EXPECT_EQ(FieldText(row->bundleOffer), "f18");
}

TEST(CatalogRow, ShortAndLongRecordsAreSafe) {
  auto row = std::make_unique<CatalogRow>();
  // A record with no separator fills only the first field, and every later field reads back empty.
  FillCatalogRow("only-id", *row);
  EXPECT_EQ(FieldText(row->productId), "only-id");
  EXPECT_EQ(FieldText(row->bundleOffer), "");
  // Forty fields are more than the nineteen a row takes; the extra fields are ignored and field 18
  // still lands in bundleOffer.
  std::vector<std::string> forty(40, "x");
  forty[18] = "5|p2";
  FillCatalogRow(Record(forty), *row);
  EXPECT_EQ(FieldText(row->bundleOffer), "5|p2");
}

TEST(CatalogProduct, NarrowerFieldsAreCutAndCouponStartsEmpty) {
  std::vector<std::string> fields(19, "");
  fields[0] = "bndl-flightpack";
  fields[9] = std::string(150, 'n');
  fields[11] = std::string(100, 'e');
  fields[17] = "ab";
  auto row = std::make_unique<CatalogRow>();
  FillCatalogRow(Record(fields), *row);
  auto product = std::make_unique<CatalogProduct>();
  // Filling the product with 'z' bytes first shows that each checked field, couponCode included,
  // comes out terminated and not left with old bytes.
  std::memset(product.get(), 'z', sizeof *product);
  FillCatalogProduct(*row, *product);
  EXPECT_EQ(FieldText(product->productId), "bndl-flightpack");
  // Narrower product widths cut the row values: field 9 goes from 150 characters to 100, field 11
  // from 100 to 11, and field 17 from two characters to one.
  EXPECT_EQ(FieldText(product->field9).size(), 100u);
  EXPECT_EQ(FieldText(product->field11).size(), 11u);
  EXPECT_EQ(FieldText(product->field17), "a");
  EXPECT_EQ(FieldText(product->couponCode), "");
}

}  // namespace
