/*
 * Checks the text helpers used by the reply readers: splitting on one separator, two kinds of
 * percent escaping, decimal number texts and fixed-width character fields.
 */
#include "net/reply_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Pieces = std::vector<std::string>;

TEST(SplitText, CountsEveryPieceIncludingEmptyOnes) {
  const struct {
    std::string text;
    char separator;
    Pieces pieces;
  } cases[] = {
      {"a||b", '|', {"a", "", "b"}},
      {"", '|', {""}},
      {"whole", '|', {"whole"}},
      {"|lead", '|', {"", "lead"}},
      {"trail|", '|', {"trail", ""}},
      {"x\x01y\x01", '\x01', {"x", "y", ""}},
      {std::string("a\0b", 3), '\0', {"a", "b"}},
      {"\xff\xfe\xff", '\xff', {"", "\xfe", ""}},
  };
  // The cases give n+1 pieces for n separators, so empty text gives one empty piece; NUL and 0xFF
  // also work as separators.
  for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, c.separator), c.pieces) << c.text;
}

TEST(FormEncode, EncodesReservedAndHighBytes) {
  const struct {
    std::string value;
    std::string encoded;
  } cases[] = {
      {" ", "+"},
      {"&", "%26"},
      {"=", "%3d"},
      {"%", "%25"},
      {"\xe9", "%e9"},
      {"", ""},
      {"Calder Simulation Studios", "Calder+Simulation+Studios"},
      {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
      {"a+b@c/d", "a%2bb%40c%2fd"},
      {std::string("\0\x7f", 2), "%00%7f"},
  };
  // Spaces become plus signs and bytes outside letters, digits and -_.!~*'() become percent
  // escapes in lowercase hex.
  for (const auto& c : cases) EXPECT_EQ(FormEncode(c.value), c.encoded) << c.value;
}

TEST(EscapeCredential, EscapesOnlyWhatTheFormDecoderWouldMisread) {
  const struct {
    std::string value;
    std::string escaped;
  } cases[] = {
      {"pilot@example.com", "pilot@example.com"},
      {"ann+sims@example.com", "ann%2Bsims@example.com"},
      {"P+ss%w&rd=1", "P%2Bss%25w%26rd%3D1"},
      {"a b!#$'()*,/:;<>?@[]^_`{|}~-.\\\"", "a b!#$'()*,/:;<>?@[]^_`{|}~-.\\\""},
      {"tab\t", "tab%09"},
      {std::string("\0\x1f\x7f", 3), "%00%1F%7F"},
      {"caf\xe9", "caf%E9"},
      {"", ""},
  };
  // Only plus, percent, ampersand, equals, control bytes and bytes above 0x7E are escaped, in
  // uppercase hex; spaces and other punctuation stay as they are.
  for (const auto& c : cases) EXPECT_EQ(EscapeCredential(c.value), c.escaped) << c.value;
}

TEST(NumberTexts, WriteAndReadDecimal) {
  EXPECT_EQ(Int64Text(-9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(UInt64Text(18446744073709551615ULL), "18446744073709551615");
  // ParseInt32 skips leading blanks and stops at the first non-digit. It throws
  // std::invalid_argument when there are no digits and std::out_of_range past int.
  EXPECT_EQ(ParseInt32("  -42abc"), -42);
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_THROW(ParseInt32("abc"), std::invalid_argument);
  EXPECT_THROW(ParseInt32(""), std::invalid_argument);
  EXPECT_THROW(ParseInt32("2147483648"), std::out_of_range);
}

TEST(NumberTexts, LenientReadNeverFails) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0042", 42},
               {"  17x", 17},
               {"", 0},
               {"abc", 0},
               {"-5", -5},
               {"99999999999999", 2147483647},
               {"-99999999999999", -2147483647 - 1}};
  // Text with no number gives 0, and values beyond int are clamped to its limits.
  for (const auto& c : cases) EXPECT_EQ(LenientInt32(c.text), c.value) << c.text;
}

TEST(FixedFields, CopiesAreCutToTheWidth) {
  char field[5];
  // A five-byte field holds four characters and a NUL. After the shorter copy index 3 is zero, and
  // FieldText reads a field with no NUL to its full width.
  CopyField(field, "abcdefgh");
  EXPECT_EQ(FieldText(field), "abcd");
  CopyField(field, "ab");
  EXPECT_EQ(FieldText(field), "ab");
  EXPECT_EQ(field[3], '\0');
  char unterminated[3] = {'x', 'y', 'z'};
  EXPECT_EQ(FieldText(unterminated), "xyz");
}

}  // namespace
