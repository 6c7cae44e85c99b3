// The window-free rules of the program's message box: caption slots, the
// buttons a style asks for, the Ctrl+C text, where remembered answers live
// and the pixel layout. The box itself is in app_message_box.cpp.
#pragma once

#include <string>
#include <vector>

// Style bits beyond the system message box's own.
const unsigned kBoxIconMask = 0xF0;
const unsigned kBoxDefaultButtonMask = 0xF00;
const unsigned kBoxSystemModal = 0x1000;
const unsigned kBoxHelpButton = 0x4000;
const unsigned kBoxDontAskAgain = 0x1000000;
const unsigned kBoxDontTellAgain = 0x2000000;
const unsigned kBoxDontShowAgain = 0x4000000;
const unsigned kBoxCheckBoxBits = kBoxDontAskAgain | kBoxDontTellAgain | kBoxDontShowAgain;
const unsigned kBoxYesToAll = 0x8000000;
const unsigned kBoxNoToAll = 0x10000000;
const unsigned kBoxNoStringResources = 0x20000000;
const unsigned kBoxNoSound = 0x40000000;

// Bits of MessageBoxOptions::options.
const unsigned kBoxNewerStyle = 2;
const unsigned kBoxNarrowText = 4;

// Results. The standard buttons keep the system message box's values.
enum BoxResult {
  kResultOk = 1,
  kResultCancel = 2,
  kResultAbort = 3,
  kResultRetry = 4,
  kResultIgnore = 5,
  kResultYes = 6,
  kResultNo = 7,
  kResultHelp = 9,  // never ends the box
  kResultTryAgain = 10,
  kResultContinue = 11,
  kResultYesToAll = 14,
  kResultNoToAll = 15,
  kResultSkip = 16,
  kResultSkipAll = 17,
  kResultIgnoreAll = 18,
  kResultTimedOut = 32000,
};

// The 19 button caption slots, in their fixed order.
enum CaptionSlot {
  kSlotAbort,
  kSlotCancel,
  kSlotContinue,
  kSlotDontAskAgain,
  kSlotDontTellAgain,
  kSlotDontShowAgain,
  kSlotHelp,
  kSlotIgnore,
  kSlotIgnoreAll,
  kSlotNo,
  kSlotNoToAll,
  kSlotOk,
  kSlotReport,
  kSlotRetry,
  kSlotSkip,
  kSlotSkipAll,
  kSlotTryAgain,
  kSlotYes,
  kSlotYesToAll,
  kCaptionSlotCount
};
// A slot holds at most 99 characters.
const int kCaptionSlotWidth = 100;

struct CaptionSlotInfo {
  const char* defaultCaption;
  int stringId;  // loaded from the program's string table when allowed
};
extern const CaptionSlotInfo kCaptionSlots[kCaptionSlotCount];

struct BoxButton {
  CaptionSlot slot;
  int result;
};

// The buttons of a box, left to right.
struct BoxButtons {
  std::vector<BoxButton> buttons;
  std::size_t defaultIndex = 0;
  // What Escape and the close box answer; 0 when they do nothing.
  int escapeResult = 0;
};
BoxButtons ButtonsForStyle(unsigned style);

// The check-box bit that style asks for (one of kBoxCheckBoxBits), or 0.
unsigned CheckBoxBit(unsigned style);
// The slot of that check box's caption; only meaningful when the bit is set.
CaptionSlot CheckBoxSlot(unsigned checkBoxBit);

// The system icon id for style's icon bits (32513 to 32516), 0 for none.
int IconIdForStyle(unsigned style);

// Time-outs and disabled periods of 1000 seconds or more become 10.
int ClampBoxSeconds(int seconds);

// What Ctrl+C copies: caption, text and button captions ("&" dropped), each
// part between lines of 27 hyphens.
std::string CopiedBoxText(const std::string& caption, const std::string& text,
                          const std::vector<std::string>& buttonCaptions);

// Remembered answers: "Software\<company>\<program file name>\AppMessageBox"
// under the current user, value "<key name><number>".
std::string RememberedAnswerKeyPath(const std::string& company, const std::string& programPath);
std::string RememberedAnswerValueName(const std::string& keyName, int number);

// Wrapping one long line takes an edit control time that grows with the
// square of the line's length. This inserts "\r\n" so that no line is longer
// than maxLine: after the last blank or tab within it, or where it reaches
// the limit when there is none (never inside a two-byte character of the
// code page whose lead bytes isLeadByte tells). Removing the "\r\n" it added
// gives the text back.
using LeadByteTest = bool (*)(unsigned char byte);
std::string BreakLongLines(const std::string& text, std::size_t maxLine, LeadByteTest isLeadByte = nullptr);
const std::size_t kEditLineLimit = 2048;

// Pixel layout.
struct BoxRect {
  int x = 0, y = 0, width = 0, height = 0;
  int Bottom() const { return y + height; }
  int Right() const { return x + width; }
};

// The widest a message text may be before it wraps.
int MaxBoxTextWidth(int screenWidth, bool newerStyle, bool narrowText, int iconWidth);
int BoxButtonWidth(int captionWidth, int minimumWidth);
int BoxButtonHeight(int baseUnitY, bool newerStyle);

struct BoxMeasures {
  bool newerStyle = false;
  bool backgroundColour = false;
  int iconWidth = 0, iconHeight = 0;  // 0 without an icon
  int textWidth = 0, textHeight = 0;  // word-wrapped at MaxBoxTextWidth
  int captionWidth = 0;               // of the title, to widen the box when it fits
  int maxCaptionWidth = 0;
  std::vector<int> buttonWidths;
  int buttonHeight = 0;
  int checkBoxWidth = 0, checkBoxHeight = 0;  // 0 without a check box
  int maxClientHeight = 0;                    // taller text scrolls instead
  int scrollBarWidth = 0;
};

struct BoxLayout {
  int clientWidth = 0, clientHeight = 0;
  BoxRect icon, text, checkBox;
  std::vector<BoxRect> buttons;
  bool textScrolls = false;
  int buttonAreaTop = 0;  // where the shaded area of the newer style starts
};
BoxLayout LayOutBox(const BoxMeasures& measures);

const int kBoxMinimumWidth = 70;
const int kBoxMargin = 16;
const int kBoxNewerTopMargin = 32;
const int kBoxButtonGap = 6;
