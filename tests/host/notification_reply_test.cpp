/*
 * Checks the reader that splits a notice reply into number and text, the reader for notice
 * numbers, and the rule for whether a notice is shown. Each case starts from outputs "old" and
 * "stale", so the results also show what a call leaves behind.
 */
#include "notices/notification_reply.h"

#include <gtest/gtest.h>

namespace {

TEST(NotificationReply, SplitsNumberAndText) {
  // The number field is the first ten characters with their spaces removed, so " 4 2 \t    x"
  // gives "42\t". The rest is the text, cut at a NUL. A reply under ten characters, or one with a
  // NUL in its first ten, returns 0 and keeps id, but text is still emptied.
  const struct {
    std::string reply;
    int result;
    std::string id;
    std::string text;
  } cases[] = {
      {"      0042Maintenance on Sunday.", 1, "0042", "Maintenance on Sunday."},
      {"42        Line one\r\nLine two\r\n", 1, "42", "Line one\r\nLine two\r\n"},
      {" 4 2 \t    x", 1, "42\t", "x"},
      {"0000000043", 1, "0000000043", ""},
      {"         7", 1, "7", ""},
      {"123456789", 0, "old", ""},
      {"", 0, "old", ""},
      {std::string("12345\0"
                   "67890text",
                   15),
       0, "old", ""},
      {std::string("1234567890text\0hidden", 21), 1, "1234567890", "text"},
  };
  for (const auto& c : cases) {
    std::string id = "old";
    std::string text = "stale";
    EXPECT_EQ(ReadNotificationReply(c.reply, id, text), c.result) << c.reply;
    EXPECT_EQ(id, c.id) << c.reply;
    EXPECT_EQ(text, c.text) << c.reply;
  }
}

TEST(NotificationReply, NumberNeedsDigitsThatFit) {
  // Leading blanks and one sign are accepted and reading stops at the first non-digit. No digits,
  // or a value outside int, fails.
  const struct {
    std::string id;
    bool ok;
    int number;
  } cases[] = {
      {"0042", true, 42},
      {"42abc", true, 42},
      {"\t+7", true, 7},
      {"-3", true, -3},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"9999999999", false, 0},
      {"abcdefghij", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-x1", false, 0},
  };
  for (const auto& c : cases) {
    int number = 0;
    EXPECT_EQ(NoticeNumber(c.id, number), c.ok) << c.id;
    if (c.ok) EXPECT_EQ(number, c.number) << c.id;
  }
}

TEST(NotificationReply, ShownOnlyWhenNewerAndNotEmpty) {
  // A notice is shown only with text and a number above zero that is above the stored one. Stored
  // text with no number counts as nothing seen, while a stored value too large for an int blocks
  // even 2147483647.
  const struct {
    std::string id, text, stored;
    bool shown;
  } cases[] = {
      {"0042", "Notice", "", true},
      {"42", "Notice", "42", false},
      {"43", "Notice", "42", true},
      {"43", "Notice", "0042", true},
      {"41", "Notice", "42", false},
      {"1", "Notice", "not a number", true},
      {"0", "Notice", "", false},
      {"-5", "Notice", "", false},
      {"43", "", "", false},
      {"abc", "Notice", "", false},
      {"9999999999", "Notice", "", false},
      {"2147483647", "Notice", "99999999999", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShouldShowNotice(c.id, c.text, c.stored), c.shown) << c.id << " / " << c.stored;
}

}  // namespace
