/*
 * Window-free rules behind the program's message box: which buttons a style asks for and in what
 * order, which check box and icon it shows, the text Ctrl+C copies, where remembered answers are
 * stored, how overlong lines are broken for an edit control, and where each control sits in
 * pixels. Every function here computes only from its arguments. The box code measures text and
 * controls, fills BoxMeasures and hands it to LayOutBox.
 */
#include "base/message_box_rules.h"

#include <algorithm>

// Indexed by CaptionSlot, so an entry added or moved here must be moved in the enum too.
const CaptionSlotInfo kCaptionSlots[kCaptionSlotCount] = {
    {"&Abort", 9005},
    {"Cancel", 9002},
    {"&Continue", 9009},
    {"Don't ask me again", 9010},
    {"Don't tell me again", 9011},
    {"Don't show again", 9012},
    {"&Help", 9006},
    {"&Ignore", 9003},
    {"I&gnore All", 9017},
    {"&No", 9008},
    {"N&o to All", 9014},
    {"OK", 9001},
    {"Re&port", 9016},
    {"&Retry", 9004},
    {"&Skip", 9018},
    {"S&kip All", 9019},
    {"&Try Again", 9015},
    {"&Yes", 9007},
    {"Y&es to All", 9013},
};

namespace {

const BoxButton kOk = {kSlotOk, kResultOk};
const BoxButton kCancel = {kSlotCancel, kResultCancel};
const BoxButton kAbort = {kSlotAbort, kResultAbort};
const BoxButton kRetry = {kSlotRetry, kResultRetry};
const BoxButton kIgnore = {kSlotIgnore, kResultIgnore};
const BoxButton kYes = {kSlotYes, kResultYes};
const BoxButton kNo = {kSlotNo, kResultNo};
const BoxButton kTryAgain = {kSlotTryAgain, kResultTryAgain};
const BoxButton kContinue = {kSlotContinue, kResultContinue};
const BoxButton kSkip = {kSlotSkip, kResultSkip};
const BoxButton kSkipAll = {kSlotSkipAll, kResultSkipAll};
const BoxButton kIgnoreAll = {kSlotIgnoreAll, kResultIgnoreAll};

// Maps the low four style bits to a row, left to right; for example, set 3 gives Yes, No, Cancel.
std::vector<BoxButton> ButtonSet(unsigned set) {
  switch (set) {
    case 1:
      return {kOk, kCancel};
    case 2:
      return {kAbort, kRetry, kIgnore};
    case 3:
      return {kYes, kNo, kCancel};
    case 4:
      return {kYes, kNo};
    case 5:
      return {kRetry, kCancel};
    case 6:
      return {kCancel, kTryAgain, kContinue};
    case 7:
      return {kContinue, kAbort};
    case 8:
      return {kSkip, kSkipAll, kCancel};
    case 9:
      return {kIgnore, kIgnoreAll, kCancel};
    // 0, and the sets no style defines: a box must always be closable.
    default:
      return {kOk};
  }
}

// Puts button right after the one answering after, or at the end.
void InsertAfter(std::vector<BoxButton>& buttons, int after, BoxButton button) {
  auto at =
      std::find_if(buttons.begin(), buttons.end(), [after](const BoxButton& b) { return b.result == after; });
  // When no button answers after, the iterator is end() and the button is appended.
  buttons.insert(at == buttons.end() ? at : at + 1, button);
}

const char kRule[] = "---------------------------\r\n";  // 27 hyphens

}  // namespace

BoxButtons ButtonsForStyle(unsigned style) {
  BoxButtons row;
  const unsigned set = style & 0xF;
  row.buttons = ButtonSet(set);
  // Measured before Help and the to-all buttons are added, so a lone OK still counts when Help
  // joins it.
  const bool okOnly = row.buttons.size() == 1;
  // The to-all buttons are considered only for sets 1 to 7 and 9. A row with no Yes gets Yes to
  // All at its end; for example, set 1 gives OK, Cancel, Yes to All.
  if ((style & 7) != 0) {
    if (style & kBoxYesToAll) InsertAfter(row.buttons, kResultYes, {kSlotYesToAll, kResultYesToAll});
    if (style & kBoxNoToAll) InsertAfter(row.buttons, kResultNo, {kSlotNoToAll, kResultNoToAll});
  }
  if (style & kBoxHelpButton) row.buttons.push_back({kSlotHelp, kResultHelp});

  // Bits 8 to 11 pick the default by index: 0x100 picks the second button. With Yes and No, 0x200
  // asks for index 2, which is past the row, so the first button is used.
  const std::size_t wanted = (style & kBoxDefaultButtonMask) >> 8;
  row.defaultIndex = wanted < row.buttons.size() ? wanted : 0;

  const bool hasCancel = std::any_of(row.buttons.begin(), row.buttons.end(),
                                     [](const BoxButton& b) { return b.result == kResultCancel; });
  // Escape answers Cancel wherever a Cancel exists, and OK only for the OK-only row. Otherwise it
  // stays 0, as for Yes and No.
  if (hasCancel)
    row.escapeResult = kResultCancel;
  else if (okOnly)
    row.escapeResult = kResultOk;
  return row;
}

unsigned CheckBoxBit(unsigned style) {
  // The order of these checks sets the priority when several bits are set: ask, then tell, then
  // show.
  if (style & kBoxDontAskAgain) return kBoxDontAskAgain;
  if (style & kBoxDontTellAgain) return kBoxDontTellAgain;
  if (style & kBoxDontShowAgain) return kBoxDontShowAgain;
  return 0;
}

CaptionSlot CheckBoxSlot(unsigned checkBoxBit) {
  if (checkBoxBit == kBoxDontAskAgain) return kSlotDontAskAgain;
  if (checkBoxBit == kBoxDontTellAgain) return kSlotDontTellAgain;
  // Any other value, 0 included, falls through to the Don't-show slot.
  return kSlotDontShowAgain;
}

int IconIdForStyle(unsigned style) {
  switch (style & kBoxIconMask) {
    case 0:
      return 0;
    case 0x10:
      return 32513;  // stop
    case 0x20:
      return 32514;  // question
    case 0x40:
      return 32516;  // information
    default:
      return 32515;  // exclamation, also for values no style defines
  }
}

// 1000 becomes 10, while 999 and negative values pass through unchanged.
int ClampBoxSeconds(int seconds) { return seconds >= 1000 ? 10 : seconds; }

std::string CopiedBoxText(const std::string& caption, const std::string& text,
                          const std::vector<std::string>& buttonCaptions) {
  // Caption "A", text "B" and buttons "&Yes", "&No" give rule, A, rule, B, rule, "Yes   No   ",
  // rule, each line ended by CRLF.
  std::string copied = kRule + caption + "\r\n" + kRule + text + "\r\n" + kRule;
  for (const std::string& button : buttonCaptions) {
    for (const char c : button)
      if (c != '&') copied += c;
    copied += "   ";
  }
  return copied + "\r\n" + kRule;
}

std::string RememberedAnswerKeyPath(const std::string& company, const std::string& programPath) {
  // Backslash, slash and colon all end a folder or drive part, so "C:prog.exe" yields "prog.exe";
  // a path with none of them is used whole.
  const std::size_t slash = programPath.find_last_of("\\/:");
  const std::string fileName = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  return "Software\\" + company + "\\" + fileName + "\\AppMessageBox";
}

std::string RememberedAnswerValueName(const std::string& keyName, int number) {
  // Key name "Save" and number 3 give "Save3"; a negative number keeps its minus sign.
  return keyName + std::to_string(number);
}

std::string BreakLongLines(const std::string& text, std::size_t maxLine, LeadByteTest isLeadByte) {
  // Raised to 2 so that a whole two-byte character always fits on one line.
  if (maxLine < 2) maxLine = 2;
  std::string out;
  out.reserve(text.size() + 2 * (text.size() / maxLine) + 2);
  std::size_t lineStart = 0;
  // Just after the last blank of the current line; kept as we go, so that a
  // line without blanks is never searched again.
  std::size_t afterBlank = std::string::npos;
  bool leadPending = false;
  for (const char c : text) {
    // trail marks the second byte of a two-byte character. A trail byte never starts another
    // character, even when its value looks like a lead byte.
    const bool trail = leadPending;
    leadPending = !trail && isLeadByte && isLeadByte(static_cast<unsigned char>(c));
    out += c;
    // A CR never triggers a break, so a line that ends exactly at the limit is not split from its
    // CRLF.
    if (leadPending || c == '\r') continue;  // a character is counted once it is whole
    // A trail byte equal to '\n' belongs to a character and does not end the line.
    if (!trail && c == '\n') {
      lineStart = out.size();
      afterBlank = std::string::npos;
      continue;
    }
    // With maxLine 5 and "ab cdefg", the 'e' makes six bytes. The break goes after the blank at 3,
    // giving "ab \r\ncdefg".
    if (out.size() - lineStart > maxLine) {
      // Too long: break after the line's last blank, or before this character.
      const std::size_t at = afterBlank != std::string::npos ? afterBlank : out.size() - (trail ? 2 : 1);
      out.insert(at, "\r\n");
      lineStart = at + 2;
      afterBlank = std::string::npos;
    }
    // Recorded after the length check, so it always points into the line now being built.
    if (!trail && (c == ' ' || c == '\t')) afterBlank = out.size();
  }
  return out;
}

int MaxBoxTextWidth(int screenWidth, bool newerStyle, bool narrowText, int iconWidth) {
  // On a 1920-pixel screen the older style allows 1040 and the newer 950, narrow text allows 640,
  // and a 32-pixel icon takes another 48 off.
  int width = newerStyle ? screenWidth / 2 - 10 : screenWidth / 2 + 80;
  if (narrowText) width = screenWidth / 3;
  if (iconWidth > 0) width -= iconWidth + kBoxMargin;
  return std::max(width, 1);
}

// The caption gets 24 pixels of padding: a 40-pixel caption with a 75-pixel minimum gives 75.
int BoxButtonWidth(int captionWidth, int minimumWidth) { return std::max(captionWidth + 24, minimumWidth); }

// baseUnitY 16 gives 26 in the newer style and 24 in the older.
int BoxButtonHeight(int baseUnitY, bool newerStyle) { return baseUnitY * (newerStyle ? 13 : 12) / 8; }

BoxLayout LayOutBox(const BoxMeasures& m) {
  BoxLayout layout;
  const bool hasIcon = m.iconWidth > 0;
  const bool hasCheckBox = m.checkBoxWidth > 0;
  const int top = m.newerStyle ? kBoxNewerTopMargin : kBoxMargin;
  const int gapBelowText = hasIcon || m.backgroundColour ? 14 : 5;
  // The newer style pads the buttons inside their shaded area.
  const int buttonPadding = m.newerStyle ? 11 : 0;
  const int bottomMargin = m.newerStyle ? 11 : 12;
  const int checkBoxPart = hasCheckBox ? 8 + m.checkBoxHeight : 0;
  // Height spent on everything but text and icon. Older style, 23-pixel buttons, no icon, no
  // background and no check box: 16 + 5 + 0 + 23 + 0 + 12 = 56.
  const int fixedHeight = top + gapBelowText + buttonPadding + m.buttonHeight + checkBoxPart + bottomMargin;

  int textWidth = m.textWidth;
  int textHeight = m.textHeight;
  // Only a positive maxClientHeight limits the height.
  if (m.maxClientHeight > 0 && fixedHeight + std::max(m.iconHeight, textHeight) > m.maxClientHeight) {
    // Too tall for the screen: the text scrolls in the room that is left.
    layout.textScrolls = true;
    // The scrolled area keeps at least the icon's height and three button heights, so it may still
    // be taller than the room left.
    textHeight = std::max({m.maxClientHeight - fixedHeight, m.iconHeight, 3 * m.buttonHeight});
    // The width grows by the scroll bar, so the measured wrap width stays free for text.
    textWidth += m.scrollBarWidth;
  }

  layout.icon = {kBoxMargin, top, m.iconWidth, m.iconHeight};
  const int textX = kBoxMargin + (hasIcon ? m.iconWidth + kBoxMargin : 0);
  int textY = top;
  // Text shorter than the icon is centred on it: a 32-pixel icon and 16-pixel text move the text
  // down 8.
  if (hasIcon && textHeight < m.iconHeight) textY += (m.iconHeight - textHeight) / 2;
  layout.text = {textX, textY, textWidth, textHeight};

  int rowWidth = 0;
  for (const int width : m.buttonWidths) rowWidth += width;
  if (!m.buttonWidths.empty()) rowWidth += kBoxButtonGap * static_cast<int>(m.buttonWidths.size() - 1);

  // The widest of the minimum width, the text, the button row and the check box with their
  // margins, and the title width capped at maxCaptionWidth.
  layout.clientWidth =
      std::max({kBoxMinimumWidth, textX + textWidth + kBoxMargin, rowWidth + 2 * kBoxMargin,
                m.checkBoxWidth + 2 * kBoxMargin, std::min(m.captionWidth, m.maxCaptionWidth)});

  const int contentBottom = top + std::max(hasIcon ? m.iconHeight : 0, textHeight);
  layout.buttonAreaTop = contentBottom + gapBelowText;
  const int buttonY = layout.buttonAreaTop + buttonPadding;
  // The row is centred: a 150-pixel row in a 300-pixel client starts at 75.
  int x = (layout.clientWidth - rowWidth) / 2;
  for (const int width : m.buttonWidths) {
    layout.buttons.push_back({x, buttonY, width, m.buttonHeight});
    x += width + kBoxButtonGap;
  }
  int bottom = buttonY + m.buttonHeight;
  if (hasCheckBox) {
    layout.checkBox = {kBoxMargin, bottom + 8, m.checkBoxWidth, m.checkBoxHeight};
    bottom = layout.checkBox.Bottom();
  }
  layout.clientHeight = bottom + bottomMargin;
  return layout;
}
