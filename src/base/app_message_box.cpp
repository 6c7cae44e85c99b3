/*
 * Shows a message box built at run time as an in-memory extended dialog template, with an optional
 * timeout countdown, buttons disabled for some seconds, a check box whose answer can be remembered
 * in the registry, caller colours and Ctrl+C copying. AppMessageBox copies the caller's options
 * and returns a remembered answer if one is stored. Otherwise MessageBoxTemplate fills the button
 * captions, measures every part in pixels, lays it out and writes the template, in that order.
 * RunBox creates the dialog modeless and runs its own loop. It passes a RunningBox through
 * WM_INITDIALOG, and the dialog procedure and its handlers read that shared state from DWLP_USER.
 */
#include "base/app_message_box.h"

#include <versionhelpers.h>

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "base/fixed_field.h"
#include "base/shell.h"
#include "base/win_handles.h"

namespace {

// The company under whose key remembered answers are kept.
const char kCompanyName[] = "Orvell Software";
// The one timer, ticking each second, drives both the timeout and the disabled countdown.
const UINT_PTR kCountdownTimer = 1;
// These are the predefined class atoms that a dialog template uses for button, edit and static
// controls.
const WORD kButtonClass = 0x0080;
const WORD kEditClass = 0x0081;
const WORD kStaticClass = 0x0082;
// Breaking a long word takes time that grows with the square of its
// length: longer texts are not measured but shown scrolling.
const std::size_t kMeasuredTextLength = 4096;
// A pixel height far above any screen's, given to text too long to measure.
const int kTallerThanAnyScreen = 1 << 20;

// When set, this hook replaces the whole box. As a function-local static it exists before the
// first call.
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

// Called with the created box window and the sound played, which is -1 for none.
MessageBoxShownHook& ShownHook() {
  static MessageBoxShownHook hook;
  return hook;
}

// Text as a C string would carry it: up to its first NUL.
std::string UpToNul(const std::string& text) { return std::string(text.c_str()); }

// The executable's path, which goes into the key of remembered answers. It is empty when
// GetModuleFileNameA fails, because the buffer starts zeroed.
std::string ProgramPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// The key under HKEY_CURRENT_USER, built from the company name and this program's path.
std::string RememberedAnswerKey() { return RememberedAnswerKeyPath(kCompanyName, ProgramPath()); }

// A stored answer that carries a check-box bit, or 0.
int RememberedAnswer(const MessageBoxOptions& options) {
  HKEY opened = nullptr;
  // A missing key means that nothing was remembered.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, RememberedAnswerKey().c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return 0;
  // Closes the key on every return below.
  RegistryKey key(opened);
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  // The value is named from the caller's remember key and number, so each pair gets its own value.
  const std::string name = RememberedAnswerValueName(FieldText(options.rememberKey), options.rememberNumber);
  // Anything other than a DWORD with a check-box bit set counts as not remembered, and the box is
  // then shown.
  if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || (value & kBoxCheckBoxBits) == 0)
    return 0;
  // The stored value is the button result with the check-box bit or'ed in, as EndBox stored it.
  return static_cast<int>(value);
}

// Stores the result with its check-box bit as a DWORD. A failure to create or write the key is
// ignored, and the box still returns its answer.
void RememberAnswer(const MessageBoxOptions& options, int result) {
  HKEY created = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, RememberedAnswerKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &created, nullptr) != ERROR_SUCCESS)
    return;
  RegistryKey key(created);
  const DWORD value = static_cast<DWORD>(result);
  const std::string name = RememberedAnswerValueName(FieldText(options.rememberKey), options.rememberNumber);
  RegSetValueExA(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Converts pixels to dialog units: horizontal units are a quarter of baseX and vertical units an
// eighth of baseY. E.g. 300 pixels with baseX 7 gives MulDiv(300, 4, 7) = 171. The cap at SHRT_MAX
// keeps a huge layout from wrapping.
short DialogUnits(int pixels, int baseUnit, int unitsPerBase) {
  return static_cast<short>(std::min(MulDiv(pixels, unitsPerBase, baseUnit), SHRT_MAX));
}

// Builds a DLGTEMPLATEEX in memory; the text goes in as UTF-16 through the
// system code page.
class TemplateWriter {
 public:
  // Everything is appended in 16-bit words, the unit of the template's fields and strings.
  void Word(WORD value) { words_.push_back(value); }
  void DWord(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  // Writes NUL-terminated UTF-16. The first call measures, and the second converts into the grown
  // vector. An empty text, or one that fails to convert, writes only the terminator.
  void Text(const std::string& text) {
    if (!text.empty()) {
      const int length =
          MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
      const std::size_t at = words_.size();
      words_.resize(at + static_cast<std::size_t>(length));
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                          reinterpret_cast<wchar_t*>(&words_[at]), length);
    }
    Word(0);
  }
  // Pads to an even word count, so the next item starts on a DWORD boundary counted from the
  // template's start.
  void AlignToDWord() {
    if (words_.size() % 2) Word(0);
  }
  const std::vector<WORD>& Words() const { return words_; }

 private:
  std::vector<WORD> words_;
};

}  // namespace

// One control of the box, placed in pixels.
struct MessageBoxItem {
  // The control id. For a button it is also the result the button returns.
  WORD id = 0;
  WORD classAtom = kStaticClass;
  DWORD style = 0;
  BoxRect rect;
  std::string text;
};

// The box as built for one call: captions, measures, layout and the
// in-memory dialog template.
class MessageBoxTemplate {
 public:
  MessageBoxTemplate(const MessageBoxOptions& options, UINT style, std::string text, std::string caption)
      : options_(options), style_(style), text_(std::move(text)), caption_(std::move(caption)) {}

  void FillCaptions();
  void LayOut();
  std::vector<WORD> DialogTemplate() const;

  const MessageBoxOptions& Options() const { return options_; }
  UINT Style() const { return style_; }
  const std::string& Text() const { return text_; }
  const std::string& Caption() const { return caption_; }
  const BoxButtons& Buttons() const { return buttons_; }
  const BoxLayout& Layout() const { return layout_; }
  const std::vector<MessageBoxItem>& Items() const { return items_; }
  const LOGFONTA& Font() const { return font_; }
  unsigned CheckBit() const { return checkBit_; }
  // AppMessageBox sets kBoxNewerStyle on Windows Vista or later, and that choice selects the
  // shaded layout.
  bool NewerStyle() const { return (options_.options & kBoxNewerStyle) != 0; }
  std::string SlotCaption(CaptionSlot slot) const { return FieldText(captions_[slot]); }

 private:
  MessageBoxOptions options_;
  UINT style_;
  std::string text_;
  std::string caption_;
  // One fixed-width caption per slot. FillCaptions must run before LayOut, which measures these
  // captions.
  char captions_[kCaptionSlotCount][kCaptionSlotWidth] = {};
  BoxButtons buttons_;
  unsigned checkBit_ = 0;
  LOGFONTA font_ = {};
  // Half the average letter width and the line height of the message font, in pixels. They are the
  // bases for converting to dialog units.
  int baseX_ = 0, baseY_ = 0;
  BoxLayout layout_;
  std::vector<MessageBoxItem> items_;
};

// Each slot starts from its default caption. Caller captions, when requested, replace only the
// non-empty slots. Otherwise, unless the style forbids string resources, the program's string
// table replaces each slot whose string loads.
void MessageBoxTemplate::FillCaptions() {
  for (int slot = 0; slot < kCaptionSlotCount; ++slot)
    CopyField(captions_[slot], kCaptionSlots[slot].defaultCaption);
  if (options_.useCallerCaptions) {
    for (int slot = 0; slot < kCaptionSlotCount; ++slot) {
      const std::string caption = FieldText(options_.captions[slot]);
      if (!caption.empty()) CopyField(captions_[slot], caption);
    }
  } else if (!(style_ & kBoxNoStringResources)) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    for (int slot = 0; slot < kCaptionSlotCount; ++slot) {
      char loaded[kCaptionSlotWidth] = {};
      // LoadStringA returns 0 for a missing string, and the default caption then stays.
      if (LoadStringA(instance, kCaptionSlots[slot].stringId, loaded, sizeof loaded) > 0)
        CopyField(captions_[slot], loaded);
    }
  }
}

// Measures everything in pixels with the system message font and hands the measures to LayOutBox.
// It then lists the controls in template order, which is also their tab order: icon, text,
// buttons, check box.
void MessageBoxTemplate::LayOut() {
  buttons_ = ButtonsForStyle(style_);
  checkBit_ = CheckBoxBit(style_);

  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  // Falls back to the stock GUI font when the non-client metrics are unavailable.
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof metrics.lfMessageFont, &metrics.lfMessageFont);
  font_ = metrics.lfMessageFont;

  MemoryDc dc(CreateCompatibleDC(nullptr));
  GdiFont messageFont(CreateFontIndirectA(&font_));
  // Measured in the message font, deselected before the font goes.
  const SelectedObject selectedFont(dc.get(), messageFont.get());
  TEXTMETRICA textMetrics = {};
  GetTextMetricsA(dc.get(), &textMetrics);
  SIZE alphabet = {};
  GetTextExtentPoint32A(dc.get(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
  // E.g. an alphabet extent of 364 gives (364 / 26 + 1) / 2 = 7. Both bases are at least 1, so the
  // MulDiv calls that divide by them never divide by zero.
  baseX_ = std::max(1, static_cast<int>((alphabet.cx / 26 + 1) / 2));
  baseY_ = std::max(1, static_cast<int>(textMetrics.tmHeight));

  // DT_CALCRECT only measures. The rectangle grows to fit the text, which wraps at width when
  // DT_WORDBREAK is given.
  const auto measure = [&dc](const std::string& text, int width, UINT format) {
    RECT rect = {0, 0, width, 0};
    DrawTextA(dc.get(), text.c_str(), static_cast<int>(text.size()), &rect, format | DT_CALCRECT);
    return rect;
  };

  // An icon shows for a caller icon resource or for a style that maps to a system icon.
  const bool hasIcon = options_.icon != nullptr || IconIdForStyle(style_) != 0;
  const int iconWidth = hasIcon ? GetSystemMetrics(SM_CXICON) : 0;
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int maxText =
      MaxBoxTextWidth(screenWidth, NewerStyle(), (options_.options & kBoxNarrowText) != 0, iconWidth);

  BoxMeasures m;
  m.newerStyle = NewerStyle();
  // A colour of -1 means that the caller chose no background colour.
  m.backgroundColour = options_.backgroundColour != static_cast<COLORREF>(-1);
  m.iconWidth = iconWidth;
  m.iconHeight = hasIcon ? GetSystemMetrics(SM_CYICON) : 0;
  if (text_.size() <= kMeasuredTextLength) {
    const RECT text = measure(text_, maxText, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
    // Drawn, a line's glyphs reach past the extent measured here (5 pixels on
    // a line of 444 in the message font), and the control cuts what is
    // outside it: the text gets room for that beyond its extent.
    m.textWidth = std::min(static_cast<int>(text.right), maxText) + 2 * textMetrics.tmAveCharWidth;
    m.textHeight = static_cast<int>(text.bottom);
  } else {
    // Taller than any screen: it scrolls at full width.
    m.textWidth = maxText;
    m.textHeight = kTallerThanAnyScreen;
  }

  // Buttons are at least 50 horizontal dialog units wide. With baseX 7 that is MulDiv(50, 7, 4) =
  // 88 pixels.
  const int minimumButton = MulDiv(50, baseX_, 4);
  for (const BoxButton& button : buttons_.buttons)
    m.buttonWidths.push_back(
        BoxButtonWidth(measure(SlotCaption(button.slot), 0, DT_SINGLELINE).right, minimumButton));
  m.buttonHeight = BoxButtonHeight(baseY_, NewerStyle());
  if (checkBit_) {
    const RECT check = measure(SlotCaption(CheckBoxSlot(checkBit_)), 0, DT_SINGLELINE);
    // The check box is as wide as its caption plus the check mark, plus 8 pixels.
    m.checkBoxWidth = check.right + GetSystemMetrics(SM_CXMENUCHECK) + 8;
    m.checkBoxHeight = std::max(baseY_, GetSystemMetrics(SM_CYMENUCHECK));
  }

  // The title bar's text, its buttons and frame.
  {
    MemoryDc captionDc(CreateCompatibleDC(nullptr));
    GdiFont captionFont(CreateFontIndirectA(&metrics.lfCaptionFont));
    const SelectedObject selected(captionDc.get(), captionFont.get());
    SIZE size = {};
    // Measured in the caption font, the title bar's own font, and at most 4096 characters of the
    // caption.
    GetTextExtentPoint32A(captionDc.get(), caption_.c_str(),
                          static_cast<int>(std::min<std::size_t>(caption_.size(), 4096)), &size);
    m.captionWidth = static_cast<int>(size.cx) + 2 * GetSystemMetrics(SM_CXSIZE) + 24;
  }
  // The widest the caption may make the box: the text limit without icon or narrowing, plus both
  // margins.
  m.maxCaptionWidth = MaxBoxTextWidth(screenWidth, NewerStyle(), false, 0) + 2 * kBoxMargin;

  // The whole screen is kept if SPI_GETWORKAREA fails.
  RECT workArea = {0, 0, screenWidth, GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
  RECT frame = {0, 0, 0, 0};
  // The frame around an empty client area gives the frame's own height. The client may take the
  // work area minus that height.
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, FALSE, WS_EX_DLGMODALFRAME);
  m.maxClientHeight = (workArea.bottom - workArea.top) - (frame.bottom - frame.top);
  m.scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);

  // LayOutBox decides every rectangle and whether the text scrolls.
  layout_ = LayOutBox(m);

  items_.clear();
  // The icon comes first, then the text, then the buttons in order and the check box last. The
  // dialog's tab order follows this order.
  if (hasIcon) items_.push_back({kBoxIconId, kStaticClass, SS_ICON, layout_.icon, ""});
  // An edit control refuses a long text at creation: it gets it in WM_INITDIALOG.
  if (layout_.textScrolls)
    items_.push_back({kBoxTextId, kEditClass,
                      ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, layout_.text,
                      ""});
  else
    items_.push_back({kBoxTextId, kStaticClass, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, layout_.text, text_});
  for (std::size_t i = 0; i < buttons_.buttons.size(); ++i) {
    // Only the default button gets BS_DEFPUSHBUTTON. The first button starts a group, so arrow
    // keys move among the buttons, and the check box starts its own group.
    DWORD buttonStyle = WS_TABSTOP | (i == buttons_.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (i == 0) buttonStyle |= WS_GROUP;
    // The button's id is its result, so its WM_COMMAND carries the answer directly.
    items_.push_back({static_cast<WORD>(buttons_.buttons[i].result), kButtonClass, buttonStyle,
                      layout_.buttons[i], SlotCaption(buttons_.buttons[i].slot)});
  }
  if (checkBit_)
    items_.push_back({kBoxCheckBoxId, kButtonClass, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, layout_.checkBox,
                      SlotCaption(CheckBoxSlot(checkBit_))});
}

// Writes a DLGTEMPLATEEX followed by one item template per control, with sizes in dialog units.
// OnInitBox later moves every control to its exact pixel rectangle, so rounding here does not
// reach the screen.
std::vector<WORD> MessageBoxTemplate::DialogTemplate() const {
  TemplateWriter out;
  // DS_SETFONT makes the template carry the font fields written after the caption.
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_VISIBLE;
  if (style_ & kBoxSystemModal) style |= DS_SYSMODAL;
  out.Word(1);       // version
  out.Word(0xFFFF);  // extended template
  out.DWord(0);      // help id
  out.DWord(0);      // extended style
  out.DWord(style);
  // The item count, then x and y of 0. DS_CENTER and OnInitBox place the window.
  out.Word(static_cast<WORD>(items_.size()));
  out.Word(0);
  out.Word(0);
  out.Word(static_cast<WORD>(DialogUnits(layout_.clientWidth, baseX_, 4)));
  out.Word(static_cast<WORD>(DialogUnits(layout_.clientHeight, baseY_, 8)));
  out.Word(0);                        // no menu
  out.Word(0);                        // the dialog class
  out.Text(caption_.substr(0, 255));  // the whole caption is set in WM_INITDIALOG
  {
    WindowDc screen(nullptr);
    // Converts the font height from pixels to points. E.g. lfHeight -12 at 96 dpi gives MulDiv(12,
    // 72, 96) = 9. The point size is at least 1.
    const int points = MulDiv(std::abs(font_.lfHeight), 72, GetDeviceCaps(screen.get(), LOGPIXELSY));
    out.Word(static_cast<WORD>(std::max(points, 1)));
  }
  out.Word(static_cast<WORD>(font_.lfWeight));
  // Italic goes in the low byte and the character set in the high byte.
  out.Word(static_cast<WORD>(MAKEWORD(font_.lfItalic, font_.lfCharSet)));
  out.Text(font_.lfFaceName);
  // Each item holds a help id, an extended style, a style, a rectangle, a DWORD id, 0xFFFF with a
  // class atom naming a predefined class, the text, and an empty creation-data word.
  for (const MessageBoxItem& item : items_) {
    out.AlignToDWord();
    out.DWord(0);
    out.DWord(0);
    out.DWord(WS_CHILD | WS_VISIBLE | item.style);
    out.Word(static_cast<WORD>(DialogUnits(item.rect.x, baseX_, 4)));
    out.Word(static_cast<WORD>(DialogUnits(item.rect.y, baseY_, 8)));
    out.Word(static_cast<WORD>(DialogUnits(item.rect.width, baseX_, 4)));
    out.Word(static_cast<WORD>(DialogUnits(item.rect.height, baseY_, 8)));
    out.DWord(item.id);
    out.Word(0xFFFF);
    out.Word(item.classAtom);
    out.Text(item.text);
    out.Word(0);  // no creation data
  }
  return out.Words();
}

namespace {

// What one shown box keeps while it runs.
struct RunningBox {
  // The caller's template, which outlives the box because RunBox runs the box to its end.
  const MessageBoxTemplate* box = nullptr;
  HWND owner = nullptr;
  GdiFont font;
  GdiBrush customBackground;
  // Seconds left before the box times out. 0 means no timeout.
  int timeoutLeft = 0;
  // Seconds the buttons stay disabled. While this is above 0, every command is ignored.
  int disabledLeft = 0;
  // Ends RunBox's loop. It is set once, by EndBox or by WM_DESTROY.
  bool done = false;
  int result = kResultCancel;
};

// The RunningBox whose address WM_INITDIALOG stored. It is only valid after that message has run.
RunningBox& StateOf(HWND window) {
  return *reinterpret_cast<RunningBox*>(GetWindowLongPtrA(window, DWLP_USER));
}

// In a shaded layout, the upper area and the button area get different backgrounds.
bool ShadedLayout(const RunningBox& run) { return run.box->NewerStyle() || run.customBackground; }

HBRUSH UpperBrush(const RunningBox& run) {
  if (run.customBackground) return run.customBackground.get();
  return GetSysColorBrush(run.box->NewerStyle() ? COLOR_WINDOW : COLOR_3DFACE);
}

// Each button is found by its result, which is its id.
void SetButtonsEnabled(HWND window, const RunningBox& run, bool enabled) {
  for (const BoxButton& button : run.box->Buttons().buttons)
    EnableWindow(GetDlgItem(window, button.result), enabled ? TRUE : FALSE);
}

void ShowCountdown(HWND window, const RunningBox& run) {
  // E.g. the caption Save with 9 seconds left shows Save (9).
  const std::string title = run.box->Caption() + " (" + std::to_string(run.timeoutLeft) + ")";
  SetWindowTextA(window, title.c_str());
}

// Records the result once, and any later call does nothing, so a timer tick after a click cannot
// replace the answer. A ticked check box or's its bit into the result. (result & 0xFFFF) drops
// that bit before the timeout test.
void EndBox(HWND window, RunningBox& run, int result) {
  if (run.done) return;
  const MessageBoxOptions& options = run.box->Options();
  if (run.box->CheckBit() && IsDlgButtonChecked(window, kBoxCheckBoxId) == BST_CHECKED) {
    result |= static_cast<int>(run.box->CheckBit());
    // A box that ran out of time was not answered: nothing to remember.
    if (options.rememberKey[0] != '\0' && (result & 0xFFFF) != kResultTimedOut)
      RememberAnswer(options, result);
  }
  KillTimer(window, kCountdownTimer);
  run.done = true;
  run.result = result;
}

// Runs in WM_INITDIALOG. It replaces the dialog-unit geometry with exact pixels, sets the texts
// the template could not hold, sizes and centres the window, and starts the countdowns.
void OnInitBox(HWND window, RunningBox& run) {
  const MessageBoxTemplate& box = *run.box;
  const BoxLayout& layout = box.Layout();
  // The font lives in RunningBox, which RunBox keeps until after DestroyWindow, so the controls
  // never use a deleted font.
  run.font.reset(CreateFontIndirectA(&box.Font()));
  for (const MessageBoxItem& item : box.Items()) {
    const HWND control = GetDlgItem(window, item.id);
    if (run.font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(run.font.get()), FALSE);
    SetWindowPos(control, nullptr, item.rect.x, item.rect.y, item.rect.width, item.rect.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The full caption, since the template held at most 255 characters.
  SetWindowTextA(window, box.Caption().c_str());
  // A scrolling text goes in only now, with its long lines broken by EditControlText.
  if (layout.textScrolls) SetDlgItemTextA(window, kBoxTextId, EditControlText(box.Text()).c_str());
  // The icon control exists only when LayOut added it.
  if (GetDlgItem(window, kBoxIconId)) {
    const MessageBoxOptions& options = box.Options();
    // A caller icon is a resource of the program. Otherwise the style chooses a system icon.
    const HICON icon = options.icon ? LoadIconA(GetModuleHandleA(nullptr), options.icon)
                                    : LoadIconA(nullptr, MAKEINTRESOURCEA(IconIdForStyle(box.Style())));
    SendDlgItemMessageA(window, kBoxIconId, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    SetWindowPos(GetDlgItem(window, kBoxIconId), nullptr, layout.icon.x, layout.icon.y, layout.icon.width,
                 layout.icon.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Exact size in pixels, centred on the work area of the owner's screen.
  RECT frame = {0, 0, layout.clientWidth, layout.clientHeight};
  // Adds the frame for this window's actual styles to the client size in pixels.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(run.owner ? run.owner : window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // A box larger than the work area is pinned to the area's top-left corner instead of being
  // pushed off it.
  SetWindowPos(window, nullptr, work.left + std::max(0L, (work.right - work.left - width) / 2),
               work.top + std::max(0L, (work.bottom - work.top - height) / 2), width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);

  // Without an escape result the close box is greyed out, so only a button can end the box.
  if (run.box->Buttons().escapeResult == 0)
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  const MessageBoxOptions& options = box.Options();
  if (options.backgroundColour != static_cast<COLORREF>(-1))
    run.customBackground.reset(CreateSolidBrush(options.backgroundColour));
  run.timeoutLeft = ClampBoxSeconds(options.timeoutSeconds);
  run.disabledLeft = ClampBoxSeconds(options.disabledSeconds);
  if (run.disabledLeft > 0) SetButtonsEnabled(window, run, false);
  if (run.timeoutLeft > 0) ShowCountdown(window, run);
  // One timer, ticking each second, serves both countdowns.
  if (run.timeoutLeft > 0 || run.disabledLeft > 0) SetTimer(window, kCountdownTimer, 1000, nullptr);

  // The default button's result is its id. DM_SETDEFID and the focus let Enter choose it.
  const int defaultId = box.Buttons().buttons[box.Buttons().defaultIndex].result;
  SendMessageA(window, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
  SetFocus(GetDlgItem(window, defaultId));
}

// While the buttons are disabled, every command is ignored, Escape included. Clicks on the check
// box or on the text never end the box.
void OnBoxCommand(HWND window, RunningBox& run, int id) {
  if (run.disabledLeft > 0 || id == kBoxCheckBoxId || id == kBoxTextId) return;
  // Escape and the close box both arrive as IDCANCEL. The box then ends with the style's escape
  // result, which need not be IDCANCEL.
  if (id == IDCANCEL && run.box->Buttons().escapeResult != 0) {
    EndBox(window, run, run.box->Buttons().escapeResult);
    return;
  }
  // Help does not end the box. It sends WM_HELP to the owner with the caller's context id, and
  // nothing is sent when there is no owner.
  if (id == kResultHelp) {
    HELPINFO help = {};
    help.cbSize = sizeof help;
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = kResultHelp;
    help.hItemHandle = GetDlgItem(window, kResultHelp);
    help.dwContextId = run.box->Options().helpContext;
    GetCursorPos(&help.MousePos);
    if (run.owner) SendMessageA(run.owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    return;
  }
  // Only ids of this box's own buttons end it.
  for (const BoxButton& button : run.box->Buttons().buttons)
    if (button.result == id) EndBox(window, run, id);
}

// Each tick counts both values down. E.g. with a timeout of 3 and 5 disabled seconds, the third
// tick clears the disabled count and ends the box with kResultTimedOut. With 2 disabled seconds
// and no timeout, the second tick enables the buttons and kills the timer.
void OnBoxTimer(HWND window, RunningBox& run) {
  if (run.disabledLeft > 0 && --run.disabledLeft == 0) SetButtonsEnabled(window, run, true);
  if (run.timeoutLeft > 0) {
    --run.timeoutLeft;
    ShowCountdown(window, run);
    if (run.timeoutLeft == 0) {
      run.disabledLeft = 0;
      EndBox(window, run, kResultTimedOut);
      return;
    }
  }
  if (run.timeoutLeft == 0 && run.disabledLeft == 0) KillTimer(window, kCountdownTimer);
}

// The newer style: text on the window colour above a shaded button area.
void EraseBox(HWND window, const RunningBox& run, HDC dc) {
  RECT client;
  GetClientRect(window, &client);
  RECT upper = client;
  // The upper area ends where the button area begins. With a caller background it takes that
  // colour even in the older style.
  upper.bottom = run.box->Layout().buttonAreaTop;
  FillRect(dc, &upper, UpperBrush(run));
  RECT lower = client;
  lower.top = upper.bottom;
  FillRect(dc, &lower, GetSysColorBrush(COLOR_3DFACE));
  // A one-pixel light line separates the two areas.
  if (run.box->NewerStyle()) {
    RECT line = lower;
    line.bottom = line.top + 1;
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DLIGHT));
  }
}

// WM_INITDIALOG stores the RunningBox pointer from its lParam before anything reads it. Messages
// that arrive before then get the default handling.
INT_PTR CALLBACK MessageBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    OnInitBox(window, StateOf(window));
    // FALSE keeps the focus that OnInitBox set on the default button.
    return FALSE;
  }
  if (!GetWindowLongPtrA(window, DWLP_USER)) return FALSE;
  RunningBox& run = StateOf(window);
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnBoxCommand(window, run, LOWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == kCountdownTimer) OnBoxTimer(window, run);
      return TRUE;
    case WM_ERASEBKGND:
      if (!ShadedLayout(run)) return FALSE;
      EraseBox(window, run, reinterpret_cast<HDC>(wParam));
      // A dialog procedure returns message results through DWLP_MSGRESULT, and 1 reports the
      // background as erased.
      SetWindowLongPtrA(window, DWLP_MSGRESULT, 1);
      return TRUE;
    // Only the text and the icon in a shaded layout, or text with a caller colour, are recoloured.
    // All other statics keep the system defaults.
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      const COLORREF textColour = run.box->Options().textColour;
      const bool upper = id == kBoxTextId || id == kBoxIconId;
      if (!(upper && ShadedLayout(run)) && !(id == kBoxTextId && textColour != static_cast<COLORREF>(-1)))
        return FALSE;
      const HDC dc = reinterpret_cast<HDC>(wParam);
      if (id == kBoxTextId && textColour != static_cast<COLORREF>(-1)) SetTextColor(dc, textColour);
      const HBRUSH brush = upper ? UpperBrush(run) : GetSysColorBrush(COLOR_3DFACE);
      LOGBRUSH colour = {};
      // The text cells get the brush's own colour, so they blend with the area around them.
      GetObjectA(brush, sizeof colour, &colour);
      SetBkColor(dc, colour.lbColor);
      return reinterpret_cast<INT_PTR>(brush);
    }
    case WM_DESTROY:
      // Destroyed from outside, e.g. with its owner: the box has ended.
      if (!run.done) {
        run.done = true;
        run.result = kResultCancel;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Checked before the dialog handles keys, so Ctrl+C copies the whole box even from the scrolling
// text control.
bool IsCopyKey(const MSG& message, HWND box) {
  return message.message == WM_KEYDOWN && message.wParam == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) &&
         (message.hwnd == box || IsChild(box, message.hwnd));
}

// The box's own window opens the clipboard: emptied with no owner, the
// clipboard would refuse the text on Windows.
void CopyBox(const MessageBoxTemplate& box, HWND window) {
  // Button captions are copied in button order.
  std::vector<std::string> captions;
  for (const BoxButton& button : box.Buttons().buttons) captions.push_back(box.SlotCaption(button.slot));
  PlaceOnClipboard(window, CopiedBoxText(box.Caption(), box.Text(), captions));
}

// Runs the box with its own message loop while the owner is disabled. A
// quit message ends the box and is posted again for the program's loop.
int RunBox(const MessageBoxTemplate& box, const std::vector<WORD>& dialogTemplate, HWND owner, int sound) {
  // run lives in this stack frame. The dialog procedure reaches it through DWLP_USER until the
  // window is destroyed below.
  RunningBox run;
  run.box = &box;
  run.owner = owner;
  // Created modeless, so the loop below sees every message first, including Ctrl+C and WM_QUIT.
  const HWND window = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                                 reinterpret_cast<LPCDLGTEMPLATEA>(dialogTemplate.data()),
                                                 owner, MessageBoxProc, reinterpret_cast<LPARAM>(&run));
  if (!window) return kResultCancel;
  // Only an owner that was enabled is enabled again, so a box over another
  // box leaves their common owner disabled.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  if (ShownHook()) ShownHook()(window, sound);

  bool quit = false;
  WPARAM quitCode = 0;
  MSG message;
  while (!run.done) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    // WM_QUIT ends the box. Its exit code is kept and posted again once the box is gone.
    if (got == 0) {
      quit = true;
      quitCode = message.wParam;
      break;
    }
    // When GetMessageA fails, the box ends as cancelled.
    if (got == -1) break;
    if (IsCopyKey(message, window)) {
      CopyBox(box, window);
      continue;
    }
    if (IsDialogMessageA(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // A loop left by quit or error yields kResultCancel.
  const int result = run.done ? run.result : kResultCancel;
  // Set before DestroyWindow, so its WM_DESTROY finds the box already ended.
  run.done = true;
  // The owner is enabled before the box is destroyed, so activation can return to the owner.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(window)) DestroyWindow(window);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

// Breaks lines longer than kEditLineLimit. The break is given a test for lead bytes of the system
// code page, so it can avoid splitting a double-byte character.
std::string EditControlText(const std::string& text) {
  return BreakLongLines(text, kEditLineLimit,
                        [](unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; });
}

void SetMessageBoxShownHook(MessageBoxShownHook hook) { ShownHook() = std::move(hook); }

// An empty caption becomes Error. With no owner, the last active popup of the active window owns
// the box. The hook, when set, gets the call before any of that.
int AppMessageBox(const MessageBoxOptions* options, HWND owner, const std::string& text,
                  const std::string& caption, UINT style) {
  const std::string shownCaption = caption.empty() ? "Error" : caption;
  if (Hook()) return Hook()(owner, text, shownCaption, style);

  if (!owner) {
    const HWND active = GetActiveWindow();
    owner = active ? GetLastActivePopup(active) : nullptr;
  }
  // This icon and system-modal combination goes to the system's MessageBoxA.
  if ((style & kBoxIconMask) == 0x10 && (style & kBoxSystemModal))
    // Only the system's own bits: the ones above are this box's.
    return MessageBoxA(owner, UpToNul(text).c_str(), UpToNul(shownCaption).c_str(), style & 0xFFFFFF);

  // Running out of memory while building the box answers kResultCancel.
  try {
    MessageBoxOptions copy;
    if (options) copy = *options;
    if ((style & kBoxCheckBoxBits) && copy.rememberKey[0] != '\0') {
      // A remembered answer returns at once, and no box is shown.
      if (const int remembered = RememberedAnswer(copy)) return remembered;
    }
    copy.timeoutSeconds = ClampBoxSeconds(copy.timeoutSeconds);
    copy.disabledSeconds = ClampBoxSeconds(copy.disabledSeconds);
    if (IsWindowsVistaOrGreater()) copy.options |= kBoxNewerStyle;

    MessageBoxTemplate box(copy, style, UpToNul(text), UpToNul(shownCaption));
    box.FillCaptions();
    box.LayOut();
    const std::vector<WORD> dialogTemplate = box.DialogTemplate();
    // sound holds the icon bits of the style, played by MessageBeep, or -1 when kBoxNoSound is
    // set. It is passed on to the shown hook.
    int sound = -1;
    if (!(style & kBoxNoSound)) {
      sound = static_cast<int>(style & kBoxIconMask);
      MessageBeep(static_cast<UINT>(sound));
    }
    return RunBox(box, dialogTemplate, owner, sound);
  } catch (const std::bad_alloc&) {
    return kResultCancel;
  }
}
