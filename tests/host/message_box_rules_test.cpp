/*
 * Tests the message box rules as plain functions. ButtonsForStyle turns a style value into a row
 * of buttons with results, a default index and an escape result. Smaller helpers pick the check
 * box, icon and timeout, build the text copy of a box, the remembered-answer key names, and the
 * line breaking for the edit control. LayOutBox and the width helpers are checked on measured
 * sizes: exact positions for simple boxes, and ExpectTidy's rules (no overlap, all inside the
 * client area) for the rest. Captions and Results flatten a row so a whole row is compared at
 * once.
 */
#include "base/message_box_rules.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Looks up each button's slot in kCaptionSlots, so rows are compared by default caption, not by
// any loaded string.
std::vector<std::string> Captions(const BoxButtons& row) {
  std::vector<std::string> captions;
  for (const BoxButton& b : row.buttons) captions.push_back(kCaptionSlots[b.slot].defaultCaption);
  return captions;
}

std::vector<int> Results(const BoxButtons& row) {
  std::vector<int> results;
  for (const BoxButton& b : row.buttons) results.push_back(b.result);
  return results;
}

TEST(MessageBoxRules, CaptionSlotsHaveTheirDefaultsAndStringIds) {
  EXPECT_STREQ(kCaptionSlots[kSlotAbort].defaultCaption, "&Abort");
  EXPECT_EQ(kCaptionSlots[kSlotAbort].stringId, 9005);
  EXPECT_STREQ(kCaptionSlots[kSlotOk].defaultCaption, "OK");
  EXPECT_EQ(kCaptionSlots[kSlotOk].stringId, 9001);
  EXPECT_STREQ(kCaptionSlots[kSlotNo].defaultCaption, "&No");
  EXPECT_EQ(kCaptionSlots[kSlotYes].stringId, 9007);
  EXPECT_STREQ(kCaptionSlots[kSlotYesToAll].defaultCaption, "Y&es to All");
  EXPECT_EQ(kCaptionSlots[kSlotYesToAll].stringId, 9013);
  // Every slot has a caption that fits and its own string id.
  for (int i = 0; i < kCaptionSlotCount; ++i) {
    EXPECT_LT(std::string(kCaptionSlots[i].defaultCaption).size(), 100u) << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(kCaptionSlots[i].stringId, kCaptionSlots[j].stringId);
  }
}

// In the table, escape is Cancel's result when the row has Cancel, else OK's, else 0. Bits 0x100
// to 0x300 move the default to button 1 to 3 when that button exists (0x204 falls back to 0),
// while 0x500 gives 0. 0x4000 appends Help. A style whose low bits are 15 falls back to OK alone.
TEST(MessageBoxRules, StylesGiveTheirButtonsResultsAndEscape) {
  using Texts = std::vector<std::string>;
  const struct {
    unsigned style;
    Texts captions;
    std::vector<int> results;
    std::size_t defaultIndex;
    int escape;
  } cases[] = {
      {0, {"OK"}, {1}, 0, 1},
      {0x10, {"OK"}, {1}, 0, 1},
      {1, {"OK", "Cancel"}, {1, 2}, 0, 2},
      {2, {"&Abort", "&Retry", "&Ignore"}, {3, 4, 5}, 0, 0},
      {0x20000023, {"&Yes", "&No", "Cancel"}, {6, 7, 2}, 0, 2},
      {4, {"&Yes", "&No"}, {6, 7}, 0, 0},
      {0x104, {"&Yes", "&No"}, {6, 7}, 1, 0},
      {0x204, {"&Yes", "&No"}, {6, 7}, 0, 0},  // a third button that is not there
      {5, {"&Retry", "Cancel"}, {4, 2}, 0, 2},
      {6, {"Cancel", "&Try Again", "&Continue"}, {2, 10, 11}, 0, 2},
      {7, {"&Continue", "&Abort"}, {11, 3}, 0, 0},
      {8, {"&Skip", "S&kip All", "Cancel"}, {16, 17, 2}, 0, 2},
      {9, {"&Ignore", "I&gnore All", "Cancel"}, {5, 18, 2}, 0, 2},
      {15, {"OK"}, {1}, 0, 1},
      {0x4000, {"OK", "&Help"}, {1, 9}, 0, 1},
      {3 | 0x8000000 | 0x10000000,
       {"&Yes", "Y&es to All", "&No", "N&o to All", "Cancel"},
       {6, 14, 7, 15, 2},
       0,
       2},
      {1 | 0x8000000, {"OK", "Cancel", "Y&es to All"}, {1, 2, 14}, 0, 2},
      // Yes to All needs a set whose low three bits are not all zero.
      {0x8000000, {"OK"}, {1}, 0, 1},
      {8 | 0x8000000, {"&Skip", "S&kip All", "Cancel"}, {16, 17, 2}, 0, 2},
      {0x500 | 0x4000 | 3, {"&Yes", "&No", "Cancel", "&Help"}, {6, 7, 2, 9}, 0, 2},
      {0x300 | 0x4000 | 3, {"&Yes", "&No", "Cancel", "&Help"}, {6, 7, 2, 9}, 3, 2},
  };
  for (const auto& c : cases) {
    const BoxButtons row = ButtonsForStyle(c.style);
    // The style is printed in hex so a failure matches the table's notation.
    EXPECT_EQ(Captions(row), c.captions) << std::hex << c.style;
    EXPECT_EQ(Results(row), c.results) << std::hex << c.style;
    EXPECT_EQ(row.defaultIndex, c.defaultIndex) << std::hex << c.style;
    EXPECT_EQ(row.escapeResult, c.escape) << std::hex << c.style;
  }
}

TEST(MessageBoxRules, CheckBoxIconAndClamp) {
  // Only the bits under 0x7000000 choose the check box, and 0x30 sets none of them.
  EXPECT_EQ(CheckBoxBit(0x30), 0u);
  EXPECT_EQ(CheckBoxBit(0x7000000), kBoxDontAskAgain);
  EXPECT_EQ(CheckBoxBit(0x6000000), kBoxDontTellAgain);
  EXPECT_EQ(CheckBoxBit(0x4000000), kBoxDontShowAgain);
  EXPECT_EQ(CheckBoxSlot(kBoxDontAskAgain), kSlotDontAskAgain);
  EXPECT_EQ(CheckBoxSlot(kBoxDontTellAgain), kSlotDontTellAgain);
  EXPECT_EQ(CheckBoxSlot(kBoxDontShowAgain), kSlotDontShowAgain);

  EXPECT_EQ(IconIdForStyle(0), 0);
  EXPECT_EQ(IconIdForStyle(0x10), 32513);
  EXPECT_EQ(IconIdForStyle(0x20), 32514);
  EXPECT_EQ(IconIdForStyle(0x30), 32515);
  EXPECT_EQ(IconIdForStyle(0x40), 32516);
  // Only the 0x70 bits count, and 0x70 gives the same icon as 0x30.
  EXPECT_EQ(IconIdForStyle(0x70), 32515);
  EXPECT_EQ(IconIdForStyle(0x20000023), 32514);

  EXPECT_EQ(ClampBoxSeconds(0), 0);
  EXPECT_EQ(ClampBoxSeconds(999), 999);
  // Values up to 999 are kept, and 1000 or more fall back to 10.
  EXPECT_EQ(ClampBoxSeconds(1000), 10);
  EXPECT_EQ(ClampBoxSeconds(2000000000), 10);
}

TEST(MessageBoxRules, CopiedTextHasFiveParts) {
  const std::string rule = "---------------------------\r\n";
  EXPECT_EQ(CopiedBoxText("Error", "abc", {"OK"}),
            rule + "Error\r\n" + rule + "abc\r\n" + rule + "OK   \r\n" + rule);
  // The five parts are separated by rule lines. Every '&' is dropped, so "&&" vanishes too, and
  // each caption is followed by three spaces.
  EXPECT_EQ(CopiedBoxText("Q", "line 1\r\nline 2", {"&Yes", "&No", "Fish && &Chips"}),
            rule + "Q\r\n" + rule + "line 1\r\nline 2\r\n" + rule + "Yes   No   Fish  Chips   \r\n" + rule);
}

TEST(MessageBoxRules, RememberedAnswersLiveUnderTheProgramFileName) {
  // Only the file name after the last backslash of the program path goes into the key.
  EXPECT_EQ(RememberedAnswerKeyPath("Orvell Software", "C:\\Program Files\\Kestrum\\KestrumAgent.exe"),
            "Software\\Orvell Software\\KestrumAgent.exe\\AppMessageBox");
  EXPECT_EQ(RememberedAnswerKeyPath("Co", "agent.exe"), "Software\\Co\\agent.exe\\AppMessageBox");
  EXPECT_EQ(RememberedAnswerValueName("coupon", 7), "coupon7");
  // The value name is the key followed by the number in decimal, with a minus sign when negative.
  EXPECT_EQ(RememberedAnswerValueName("k", -1), "k-1");
}

// Drops each CR LF pair but keeps a lone CR or LF, so comparing before and after a break shows
// that only CR LF pairs were added.
std::string WithoutLineBreaks(const std::string& text) {
  std::string joined;
  joined.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") == 0) {
      ++at;
      continue;
    }
    joined += text[at];
  }
  return joined;
}

// A break goes after the last blank or tab that fits, which stays on the upper line. Without a
// blank the line is cut at the limit. Existing CR LF pairs restart the count. Without a lead-byte
// test, 0xE9 bytes are single characters.
TEST(MessageBoxRules, BreakLongLines) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string broken;
  } cases[] = {
      {"", 5, ""},
      {"short", 5, "short"},
      {"one two three", 8, "one two \r\nthree"},
      {"abcdefghij", 4, "abcd\r\nefgh\r\nij"},
      {"ab\r\ncdef\r\nghij", 4, "ab\r\ncdef\r\nghij"},
      {"a b\tcdefgh", 5, "a b\t\r\ncdefg\r\nh"},
      {"abcd ", 4, "abcd\r\n "},
      {"\xe9\xe9\xe9\xe9\xe9", 4, "\xe9\xe9\xe9\xe9\r\n\xe9"},
  };
  for (const auto& c : cases) {
    const std::string broken = BreakLongLines(c.text, c.limit);
    EXPECT_EQ(broken, c.broken) << c.text;
    EXPECT_EQ(WithoutLineBreaks(broken), WithoutLineBreaks(c.text)) << c.text;
  }
  // In a two-byte code page (here: lead bytes 0x81 and above) a character stays whole.
  const LeadByteTest lead = [](unsigned char b) { return b >= 0x81; };
  const struct {
    std::string text;
    std::string broken;
  } pairs[] = {
      {"abc\x81\x40"
       "d",
       "abc\r\n\x81\x40"
       "d"},
      {"ab\x81\x40\x82\x41", "ab\x81\x40\r\n\x82\x41"},
      {"\x81\x5c\r\n\x81\x5c\x81\x5c\x81\x5c", "\x81\x5c\r\n\x81\x5c\x81\x5c\r\n\x81\x5c"},
  };
  for (const auto& c : pairs) EXPECT_EQ(BreakLongLines(c.text, 4, lead), c.broken) << c.text;
  std::string big;
  while (big.size() < 1024 * 1024) big += "A notice line that goes on and on. ";
  const std::string broken = BreakLongLines(big, kEditLineLimit);
  std::size_t line = 0;
  for (const char c : broken) {
    line = c == '\n' ? 0 : line + 1;
    // The counter includes the CR before each LF, hence the limit plus one.
    ASSERT_LE(line, kEditLineLimit + 1);
  }
  EXPECT_EQ(WithoutLineBreaks(broken), big);
}

// Lines of megabytes without a blank: a break that searched back from the
// start of the text, not of the line, would take the suite minutes here.
TEST(MessageBoxRules, BreakLongLinesOfMegabytesWithoutBlanks) {
  const std::size_t size = 4 * 1024 * 1024;
  const LeadByteTest lead = [](unsigned char b) { return b >= 0x81; };
  const struct {
    const char* name;
    std::string text;
    // A null test treats every byte as a character of its own.
    LeadByteTest isLeadByte;
  } cases[] = {
      {"no blank", std::string(size, 'x'), nullptr},
      {"one blank at the start", " " + std::string(size, 'x'), nullptr},
      {"one blank per line before", std::string(kEditLineLimit, ' ') + std::string(size, 'x'), nullptr},
      {"two-byte characters", std::string(size, '\x81'), lead},
  };
  for (const auto& c : cases) {
    const std::string broken = BreakLongLines(c.text, kEditLineLimit, c.isLeadByte);
    std::size_t line = 0;
    std::size_t longest = 0;
    for (const char ch : broken) {
      line = ch == '\n' ? 0 : line + 1;
      longest = std::max(longest, line);
    }
    EXPECT_LE(longest, kEditLineLimit + 1) << c.name;
    // Uses == inside EXPECT_TRUE so a failure reports the case name rather than printing two
    // multi-megabyte strings.
    EXPECT_TRUE(WithoutLineBreaks(broken) == c.text) << c.name;
  }
}

TEST(MessageBoxRules, TextWidthLimits) {
  // On a 1280-wide screen the first flag takes the width from 720 to 630, and a 32-wide icon takes
  // another 48 (to 582).
  EXPECT_EQ(MaxBoxTextWidth(1280, false, false, 0), 720);
  EXPECT_EQ(MaxBoxTextWidth(1280, true, false, 0), 630);
  EXPECT_EQ(MaxBoxTextWidth(1280, true, false, 32), 582);
  EXPECT_EQ(MaxBoxTextWidth(1200, true, true, 32), 352);
  // Even a zero screen width leaves at least one pixel.
  EXPECT_GE(MaxBoxTextWidth(0, true, false, 32), 1);
  EXPECT_EQ(BoxButtonWidth(20, 75), 75);
  // A wide caption gets 24 more than its text (170 to 194), and a narrow one gets the minimum of
  // 75.
  EXPECT_EQ(BoxButtonWidth(170, 75), 194);
  EXPECT_EQ(BoxButtonHeight(16, false), 24);
  EXPECT_EQ(BoxButtonHeight(16, true), 26);
}

// A 200 × 20 text with one 75-wide button and no icon or check box, on a client area at most 800
// high.
BoxMeasures Plain() {
  BoxMeasures m;
  m.textWidth = 200;
  m.textHeight = 20;
  m.buttonWidths = {75};
  m.buttonHeight = 24;
  m.maxClientHeight = 800;
  m.maxCaptionWidth = 700;
  m.scrollBarWidth = 17;
  return m;
}

// Nothing overlaps and everything is inside the client area.
void ExpectTidy(const BoxLayout& l, const BoxMeasures& m) {
  const BoxRect content = l.text;
  for (const BoxRect& b : l.buttons) {
    EXPECT_GE(b.x, 0);
    EXPECT_LE(b.Right(), l.clientWidth);
    EXPECT_GT(b.y, content.Bottom());
    EXPECT_GT(b.y, l.icon.Bottom());
    EXPECT_LE(b.Bottom(), l.clientHeight);
  }
  for (std::size_t i = 1; i < l.buttons.size(); ++i)
    EXPECT_EQ(l.buttons[i].x, l.buttons[i - 1].Right() + kBoxButtonGap);
  EXPECT_LE(l.text.Right() + kBoxMargin, l.clientWidth);
  if (m.iconWidth) EXPECT_GE(l.text.x, l.icon.Right() + kBoxMargin);
  if (m.checkBoxWidth) {
    EXPECT_GT(l.checkBox.y, l.buttons[0].Bottom());
    EXPECT_LE(l.checkBox.Bottom(), l.clientHeight);
    EXPECT_LE(l.checkBox.Right(), l.clientWidth);
  }
}

TEST(MessageBoxLayout, PlainBoxHasMarginsAndACentredButton) {
  const BoxMeasures m = Plain();
  const BoxLayout l = LayOutBox(m);
  EXPECT_EQ(l.text.x, 16);
  EXPECT_EQ(l.text.y, 16);
  // 16 + 200 + 16: the text with a margin on each side.
  EXPECT_EQ(l.clientWidth, 232);
  ASSERT_EQ(l.buttons.size(), 1u);
  EXPECT_EQ(l.buttons[0].y, 16 + 20 + 5);
  // Centred: (232 − 75) / 2 = 78.
  EXPECT_EQ(l.buttons[0].x, (232 - 75) / 2);
  EXPECT_EQ(l.clientHeight, l.buttons[0].Bottom() + 12);
  EXPECT_FALSE(l.textScrolls);
  ExpectTidy(l, m);
}

TEST(MessageBoxLayout, IconNewerStyleCheckBoxAndButtonRow) {
  BoxMeasures m = Plain();
  m.newerStyle = true;
  m.iconWidth = m.iconHeight = 32;
  m.buttonWidths = {180, 110, 75};
  m.checkBoxWidth = 140;
  m.checkBoxHeight = 16;
  const BoxLayout l = LayOutBox(m);
  EXPECT_EQ(l.icon.x, 16);
  EXPECT_EQ(l.icon.y, 32);
  EXPECT_EQ(l.text.x, 64);
  // (32 − 20) / 2 = 6, so the 20-high text is centred on the 32-high icon at y 32.
  EXPECT_EQ(l.text.y, 32 + 6) << "a short text is centred on the icon";
  EXPECT_EQ(l.buttonAreaTop, 32 + 32 + 14);
  EXPECT_EQ(l.buttons[0].y, l.buttonAreaTop + 11);
  // The three widths plus 12 for the two gaps between them; with the 16 margins at each end this
  // makes the client width.
  const int row = 180 + 110 + 75 + 12;
  EXPECT_EQ(l.clientWidth, row + 32);
  EXPECT_EQ(l.buttons[0].x, 16);
  EXPECT_EQ(l.buttons[2].Right(), l.clientWidth - 16);
  EXPECT_EQ(l.checkBox.y, l.buttons[0].Bottom() + 8);
  ExpectTidy(l, m);
}

TEST(MessageBoxLayout, SmallBoxesKeepTheirMinimumAndCaptionWidth) {
  BoxMeasures m = Plain();
  m.textWidth = 0;
  m.textHeight = 0;
  m.buttonWidths = {30};
  // Empty text and a 30-wide button shrink the box no further than kBoxMinimumWidth.
  EXPECT_EQ(LayOutBox(m).clientWidth, kBoxMinimumWidth);
  m.backgroundColour = true;
  // A background colour puts the button 14 below the 16 margin, at y 30.
  EXPECT_EQ(LayOutBox(m).buttons[0].y, 16 + 14);
  m.captionWidth = 400;
  EXPECT_EQ(LayOutBox(m).clientWidth, 400);
  m.captionWidth = 100000;  // a huge caption widens no further than the limit
  EXPECT_EQ(LayOutBox(m).clientWidth, 700);
}

TEST(MessageBoxLayout, TextTallerThanTheScreenScrolls) {
  BoxMeasures m = Plain();
  m.iconWidth = m.iconHeight = 32;
  m.textHeight = 2000000;  // 100 KB of short lines
  m.checkBoxWidth = 100;
  m.checkBoxHeight = 16;
  const BoxLayout l = LayOutBox(m);
  EXPECT_TRUE(l.textScrolls);
  // The client height stops at maxClientHeight (800), and the text gains the 17-wide scroll bar,
  // giving 217.
  EXPECT_EQ(l.clientHeight, 800);
  EXPECT_EQ(l.text.width, 200 + 17);
  ExpectTidy(l, m);
}

}  // namespace
