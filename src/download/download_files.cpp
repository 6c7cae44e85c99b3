/*
 * Builds the download paths, vets the file names the store hands out, and writes and reads the
 * record file kept beside each download, plus the file status text of the panel. VendorFolder and
 * JoinPath compose backslash paths, and IsSafeFileName checks one UTF-16 path element against
 * separators, control characters and reserved device names. RecordFileText writes five CR LF lines
 * that ReadRecordLines splits back. IsRecordText checks the first line's prefix, and
 * DownloadedStatusText reads values from those lines through RecordValue.
 */
#include "download/download_files.h"

#include <cctype>
#include <cstdio>

namespace {

// Reserved whatever follows a "." or blanks; the superscripts one, two and
// three count as the digits after COM and LPT.
const char16_t* const kReservedDeviceNames[] = {
    u"CON",       u"PRN",  u"AUX",  u"NUL",       u"COM0",      u"COM1",      u"COM2",      u"COM3",
    u"COM4",      u"COM5", u"COM6", u"COM7",      u"COM8",      u"COM9",      u"COM\u00B9", u"COM\u00B2",
    u"COM\u00B3", u"LPT0", u"LPT1", u"LPT2",      u"LPT3",      u"LPT4",      u"LPT5",      u"LPT6",
    u"LPT7",      u"LPT8", u"LPT9", u"LPT\u00B9", u"LPT\u00B2", u"LPT\u00B3", u"CONIN$",    u"CONOUT$"};

// Folds only ASCII a to z, so the superscript digits and every other character must match the
// table exactly.
char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Case-insensitive whole-string match against an uppercase table entry: "nul" matches "NUL", but
// "NULL" fails because the entry ends first, and "NU" fails because the name ends first.
bool SameLetters(const std::u16string& a, const char16_t* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (AsciiUpper(a[i]) != b[i]) return false;
  return i == a.size() && !b[i];
}

// A value of one line: a line break from the store would shift the lines after it.
std::string OneLine(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

}  // namespace

std::string VendorFolder(const std::string& downloadFolder, const std::string& vendorId) {
  return downloadFolder + "\\KestrumPurchase\\" + vendorId;
}

std::string JoinPath(const std::string& folder, const std::string& fileName) {
  // Example: folder "C:\" with "a.zip" gives "C:\a.zip", while an empty folder gives "\a.zip".
  if (!folder.empty() && folder.back() == '\\') return folder + fileName;
  return folder + "\\" + fileName;
}

std::string RecordPath(const std::string& dataPath) { return dataPath + ".cfg"; }

bool IsSafeFileName(const std::u16string& name) {
  // With separators refused the name is one path element: "." and ".."
  // alone name folders, while "wx..1.4.dat" is an ordinary name.
  if (name.empty() || name == u"." || name == u"..") return false;
  for (const char16_t c : name) {
    // Characters below 32 and DEL are refused; anything from 128 up, the superscript digits
    // included, passes this loop and is caught only by the device table.
    if (c < 32 || c == 127) return false;
    switch (c) {
      case u'/':
      case u'\\':
      case u':':
      case u'<':
      case u'>':
      case u'"':
      case u'|':
      case u'?':
      case u'*':
        return false;
      default:
        break;
    }
  }
  // Windows drops trailing dots and blanks from a path element, so such a name would reach a
  // different file than the one named.
  if (name.back() == u'.' || name.back() == u' ') return false;
  // "NUL" and "NUL.txt" both name the device; so does "NUL .txt".
  std::u16string stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  // Example: "com1 .log" gives the stem "com1 ", trimmed to "com1", which matches "COM1" and is
  // refused.
  for (const char16_t* device : kReservedDeviceNames)
    if (SameLetters(stem, device)) return false;
  return true;
}

std::string AsctimeText(const std::tm& time) {
  static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A weekday or month outside its range falls back to index 0 rather than reading past the name
  // tables.
  const int day = time.tm_wday >= 0 && time.tm_wday < 7 ? time.tm_wday : 0;
  const int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
  char text[64];
  // The day of month is zero-padded (5 prints "05"), and tm_year counts from 1900; 64 bytes hold
  // every value these fields can take.
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", kDays[day], kMonths[month], time.tm_mday,
                time.tm_hour, time.tm_min, time.tm_sec, time.tm_year + 1900);
  return text;
}

std::string RecordFileText(const DownloadRecord& record) {
  // The order is fixed because readers index the lines: 2 is the file name, 3 the date and 4 the
  // version.
  return "k7product=" + OneLine(record.title) + "\r\nk7productid=" + OneLine(record.productId) +
         "\r\nfilename=" + OneLine(record.fileName) + "\r\ndate=" + OneLine(record.date) +
         "\r\nversion=" + OneLine(record.version) + "\r\n";
}

RecordLines ReadRecordLines(const std::string& text) {
  RecordLines record;
  std::size_t at = 0;
  // Fills at most five lines; text past the fifth line feed is ignored, and lines that are not
  // reached stay empty.
  for (std::string& line : record.lines) {
    if (at >= text.size()) break;
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line = text.substr(at, end - at);
    // Drops only one trailing CR, so a file written with LF alone also reads.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
  }
  return record;
}

// Position 0 never throws, and a text shorter than ten characters compares unequal.
bool IsRecordText(const std::string& text) { return text.compare(0, 10, "k7product=") == 0; }

std::string RecordValue(const std::string& line) {
  const std::size_t equals = line.find('=');
  // Only the first "=" splits, so a value may hold "=": "date=a=b" yields "a=b".
  return equals == std::string::npos ? line : line.substr(equals + 1);
}

std::string DownloadedStatusText(const RecordLines& record, bool multiFile,
                                 const std::string& availableVersion) {
  std::string text;
  // A multi-file product leaves out the file line; a missing record gives empty values after each
  // label.
  if (!multiFile) text += "File: " + RecordValue(record.lines[2]) + "\r\n";
  text += "Downloaded on: " + RecordValue(record.lines[3]) + "\r\n";
  text += "Version Downloaded: " + RecordValue(record.lines[4]) + "\r\n";
  return text + "Available Version: " + availableVersion;
}

std::string NotDownloadedStatusText(const std::string& fileName, bool multiFile,
                                    const std::string& fileSizeText, const std::string& availableVersion) {
  std::string text;
  if (!multiFile) text += "File: " + fileName + "\r\n";
  return text + "File Size: " + fileSizeText + "\r\nAvailable Version: " + availableVersion +
         "\r\nStatus: Not Downloaded";
}
