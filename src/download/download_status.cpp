/*
 * Builds and parses the pipe-separated status line that passes from the download worker to the
 * main window, and decides from a file server's response headers how the local file continues.
 * ComposeStatus formats percent, total, speed and time left through FixedText, PercentText,
 * SpeedText and TimeText, then BoundedStatus cuts the result. ReadStatus splits the line back, and
 * a single field means an error text. RangeHeaders builds the resume request. PlanTransfer reads
 * the answer through ReadContentRange and SameFile and returns a TransferPlan whose identity a
 * later attempt compares against as first.
 */
#include "download/download_status.h"

#include <cstdio>

#include "net/reply_text.h"

// Five fields in the composed order: percent, total, speed and time left all "0", then the state.
const char kStatusPending[] = "0|0|0|0|Pending";
const char kStateDownloading[] = "Downloading";
const char kStateCompleted[] = "Completed";
const char kStateCanceled[] = "Canceled";

// Each error text is a single field with no "|", so ReadStatus reports it whole as an error
// instead of splitting it.
const char kErrorThread[] = "Error: Could not initialize download thread.";
const char kErrorLocalFile[] = "Error: Could not open local file";
const char kErrorInternet[] = "Error: Could not setup Internet connection";
const char kErrorHostName[] = " Error: Could not connect to host name";
const char kErrorHostUrl[] = "Error: Could not connect to host URL";
const char kErrorContentLength[] =
    "Error: Invalid content length received from host or there is no data to download";
const char kErrorNoData[] =
    "Error: No data has been received due to a connection error or an expired or invalid link";
const char kErrorUnspecified[] = "Error: There was an unspecified error";
const char kErrorTruncated[] = "Error: The connection ended before the whole file was received";
const char kErrorTooMuchData[] = "Error: The file server sent more data than the file holds";
const char kErrorWrite[] = "Error: Could not write to local file";
const char kErrorBadRange[] = "Error: The file server sent a part of the file that was not asked for";

namespace {

// Beyond this a time left says nothing to anyone, and the status text stays
// within its limit.
const std::uint64_t kLongestTimeLeft = 99999ull * 3600 + 3599;
// A 64-bit count has at most 20 decimal digits; total texts are cut to this many in the status,
// and ReadByteCount refuses longer ones.
const std::size_t kMaxCountDigits = 20;

// value with a fixed number of decimals, as "%.Nf" writes it. Composed by
// hand for the usual values: the worker writes one status per 10 KB chunk,
// and the C library's formatting of doubles is slow under the Windows build.
std::string FixedText(double value, int decimals) {
  static const std::uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  // The fast path covers values in [0, 1e9) with 0 to 8 decimals, where 1e9 x 1e8 = 1e17 still
  // fits in 64 bits; everything else goes to snprintf, NaN included, since !(value >= 0) holds for
  // it.
  if (!(value >= 0) || value >= 1e9 || decimals < 0 || decimals > 8) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }
  const std::uint64_t scale = kScales[decimals];
  // Rounds half up: 0.125 with 2 decimals scales to 12.5, and adding 0.5 gives 13, so "0.13".
  const std::uint64_t scaled = static_cast<std::uint64_t>(value * static_cast<double>(scale) + 0.5);
  std::string fraction = std::to_string(scaled % scale);
  // Restores the leading zeros of the fraction: scaled 1305 with scale 100 leaves "5", padded to
  // "05", giving "13.05".
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return std::to_string(scaled / scale) + (decimals > 0 ? "." + fraction : "");
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "bytes first-last/total" or "bytes */total": first (when there is one)
// and the total text after the first "/".
struct ContentRange {
  bool hasFirst = false;
  std::uint64_t first = 0;
  std::string totalText;
};

ContentRange ReadContentRange(const std::string& header) {
  ContentRange range;
  const std::size_t slash = header.find('/');
  if (slash == std::string::npos) return range;
  range.totalText = header.substr(slash + 1);
  std::string span = header.substr(0, slash);
  if (StartsWith(span, "bytes ")) span.erase(0, 6);
  const std::size_t dash = span.find('-');
  // A first that is not a plain digit count also leaves hasFirst false, which PlanTransfer treats
  // as a part that cannot be placed.
  if (dash != std::string::npos) range.hasFirst = ReadByteCount(span.substr(0, dash), range.first);
  return range;
}

// Whether an answer is of the file the first attempt was sending: the same
// total, and the validators the first had, unchanged. Nothing known: yes.
bool SameFile(const FileIdentity& first, bool totalKnown, std::uint64_t total, const ServerAnswer& answer) {
  // The total must be known and equal, and each validator the first answer carried must be
  // unchanged; a validator it lacked is not checked.
  if (!first.known) return true;
  if (!totalKnown || total != first.total) return false;
  if (!first.etag.empty() && answer.etag != first.etag) return false;
  return first.lastModified.empty() || answer.lastModified == first.lastModified;
}

// Refuses empty values and any control character, so a stored validator holding CR or LF cannot
// add a header line.
bool CleanHeaderValue(const std::string& value) {
  if (value.empty()) return false;
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

}  // namespace

std::string RangeHeaders(std::uint64_t startOffset, const FileIdentity& first) {
  std::string headers = "Range: bytes=" + UInt64Text(startOffset) + "-";
  // Example: offset 0 gives just "Range: bytes=0-"; offset 5000 with a strong tag adds a second
  // line, "If-Range:" with that tag.
  if (startOffset == 0 || !first.known) return headers;
  // A weak tag may not stand in If-Range.
  if (CleanHeaderValue(first.etag) && !StartsWith(first.etag, "W/"))
    return headers + "\r\nIf-Range: " + first.etag;
  // Last-Modified is used when the tag is missing, weak or not clean; with neither usable, the
  // plain Range goes out alone.
  if (CleanHeaderValue(first.lastModified)) return headers + "\r\nIf-Range: " + first.lastModified;
  return headers;
}

std::string ServerStatusError(unsigned long status) {
  return "Error: The file server answered with status " + std::to_string(status);
}

// Zero hours or minutes are left out, but seconds always show, so 0 gives "0 Sec".
std::string TimeText(std::uint64_t seconds) {
  const std::uint64_t hours = seconds / 3600;
  const std::uint64_t minutes = seconds % 3600 / 60;
  std::string text;
  if (hours > 0) text += std::to_string(hours) + " Hrs ";
  if (minutes > 0) text += std::to_string(minutes) + " Min ";
  return text + std::to_string(seconds % 60) + " Sec";
}

std::string SpeedText(double rate) {
  // The thresholds are binary: 1536 bytes per second reads "1.50 KB/sec".
  if (rate < 1024) return FixedText(rate, 2) + " Bytes/sec";
  if (rate < 1048576) return FixedText(rate / 1024, 2) + " KB/sec";
  return FixedText(rate / 1048576, 2) + " MB/sec";
}

std::string PercentText(std::uint64_t done, std::uint64_t total, const std::string& decimalSeparator) {
  // Example: 1 of 3 bytes gives "33.33333333", and only that one point is swapped for the
  // separator.
  const double percent = total == 0 ? 100.0 : static_cast<double>(done) / static_cast<double>(total) * 100;
  std::string text = FixedText(percent, 8);
  const std::size_t point = text.find('.');
  if (point != std::string::npos && decimalSeparator != ".") text.replace(point, 1, decimalSeparator);
  return text;
}

std::string BoundedStatus(const std::string& text) { return text.substr(0, kStatusTextLimit); }

std::string ComposeStatus(const StatusUpdate& update) {
  std::string speed = "0.00 Bytes/sec";
  std::string timeLeft = "N/A";
  // The rate counts only bytes of this run, so a part already on disk does not inflate it: 51200
  // bytes in 2000 ms is 25600 per second, "25.00 KB/sec".
  if (update.elapsedMilliseconds > 0 && update.bytesThisRun > 0) {
    const double rate =
        static_cast<double>(update.bytesThisRun) * 1000 / static_cast<double>(update.elapsedMilliseconds);
    speed = SpeedText(rate);
    // Clamped to 0 so that bytesDone above the total cannot wrap the unsigned subtraction.
    const std::uint64_t left = update.total > update.bytesDone ? update.total - update.bytesDone : 0;
    const double seconds = static_cast<double>(left) / rate;
    const std::uint64_t whole = seconds >= static_cast<double>(kLongestTimeLeft)
                                    ? kLongestTimeLeft
                                    : static_cast<std::uint64_t>(seconds);
    // Truncated, then one added: 2.4 s reads "3 Sec", and nothing left reads "1 Sec"; the cap
    // above keeps a huge quotient in range before the integer cast.
    timeLeft = TimeText(whole + 1);
  }
  // The field order must match what ReadStatus indexes: percent, total, speed, time left, state.
  return BoundedStatus(PercentText(update.bytesDone, update.total, update.decimalSeparator) + "|" +
                       update.totalText.substr(0, kMaxCountDigits) + "|" + speed + "|" + timeLeft + "|" +
                       update.state);
}

std::string AlreadyCompleteStatus(const std::string& totalText) {
  return BoundedStatus("100|0 Sec|" + totalText.substr(0, kMaxCountDigits) + "|N/A|" + kStateCompleted);
}

StatusFields ReadStatus(const std::string& text) {
  StatusFields status;
  const std::vector<std::string> fields = SplitText(text, '|');
  // A text without "|" splits into one field and reads as an error, with the whole text kept as
  // its message.
  if (fields.size() == 1) {
    status.isError = true;
    status.errorText = text;
    return status;
  }
  const std::string& percent = fields[0];
  // Reads only the leading digits, stopping at the decimal separator, and stops once past 100 so a
  // long run cannot overflow: "1000" reaches 1000 and is clamped, and "99999999" stops at 999 and
  // is clamped to 100.
  for (std::size_t i = 0;
       i < percent.size() && percent[i] >= '0' && percent[i] <= '9' && status.percent <= 100; ++i)
    status.percent = status.percent * 10 + (percent[i] - '0');
  if (status.percent > 100) status.percent = 100;
  status.totalText = fields[1];
  if (fields.size() > 2) status.speed = fields[2];
  if (fields.size() > 3) status.timeLeft = fields[3];
  if (fields.size() > 4) status.state = fields[4];
  return status;
}

bool ReadByteCount(const std::string& text, std::uint64_t& value) {
  if (!AllDigits(text) || text.size() > kMaxCountDigits) return false;
  std::uint64_t result = 0;
  for (const char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying that result x 10 + digit stays within UINT64_MAX, so
    // "18446744073709551616" is refused.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

std::uint64_t ProgressBytes(const std::string& totalText, int percent) {
  std::uint64_t total = 0;
  if (!ReadByteCount(totalText, total) || percent <= 0) return 0;
  if (percent >= 100) return total;
  const std::uint64_t share = static_cast<std::uint64_t>(percent);
  // Splits the total into hundreds and a remainder so it is never multiplied whole: 1050 at 50
  // percent gives 10 x 50 + 50 x 50 / 100 = 500 + 25 = 525.
  return total / 100 * share + total % 100 * share / 100;
}

TransferPlan PlanTransfer(const ServerAnswer& answer, std::uint64_t startOffset, std::uint64_t expectedSize,
                          const FileIdentity& first) {
  TransferPlan plan;
  const ContentRange range = ReadContentRange(answer.contentRange);
  std::uint64_t rangeTotal = 0;
  const bool totalKnown = ReadByteCount(range.totalText, rangeTotal);
  const bool resuming = startOffset != 0;

  if (answer.status == 416) {
    // Nothing left to send from that offset: whole when the file is that long
    // and still the file the part on disk is of.
    if (totalKnown && startOffset == rangeTotal && SameFile(first, totalKnown, rangeTotal, answer)) {
      plan.ok = true;
      plan.startOffset = startOffset;
      plan.total = rangeTotal;
      plan.totalText = range.totalText;
    } else if (resuming && first.known) {
      plan.askAgainWhole = true;
    } else {
      plan.errorText = ServerStatusError(answer.status);
    }
    return plan;
  }
  // Any status other than 200, 206 and 416 is an error naming the status number.
  if (answer.status != 200 && answer.status != 206) {
    plan.errorText = ServerStatusError(answer.status);
    return plan;
  }
  if (answer.status == 206 && resuming) {
    // A part that does not say where it begins cannot be placed; a part of
    // another file must not follow this one.
    const bool lengthTotal =
        !totalKnown && answer.contentLength != 0 && answer.contentLength <= UINT64_MAX - startOffset;
    const std::uint64_t total = totalKnown ? rangeTotal : startOffset + answer.contentLength;
    // A part whose first lies at another offset passes here and meets kErrorBadRange below, rather
    // than a whole retry.
    if (!range.hasFirst ||
        (range.first == startOffset && !SameFile(first, totalKnown || lengthTotal, total, answer))) {
      plan.askAgainWhole = true;
      return plan;
    }
  }
  // With no length from the server and none expected, no total can be set.
  if (answer.contentLength == 0 && expectedSize == 0) {
    plan.errorText = kErrorContentLength;
    return plan;
  }
  if (answer.status == 200) {
    // The whole file follows, whatever was asked for.
    plan.restartFromZero = resuming;
    plan.startOffset = 0;
    plan.total = answer.contentLength != 0 ? answer.contentLength : expectedSize;
  } else {
    // A part from elsewhere, or a total below where it begins (which would
    // make the partial file look whole), is not the rest of the file.
    if ((range.hasFirst && range.first != startOffset) || (totalKnown && rangeTotal < startOffset)) {
      plan.errorText = kErrorBadRange;
      return plan;
    }
    plan.startOffset = startOffset;
    if (totalKnown) {
      plan.total = rangeTotal;
      plan.totalText = range.totalText;
    } else {
      if (answer.contentLength > UINT64_MAX - startOffset) {
        plan.errorText = kErrorContentLength;
        return plan;
      }
      // Example: offset 5000 plus length 5000 gives 10000; with no length, the expected size is
      // used as it stands.
      plan.total = answer.contentLength != 0 ? startOffset + answer.contentLength : expectedSize;
    }
  }
  // A total read from Content-Range keeps the server's own text; any other total is written from
  // the number.
  if (plan.totalText.empty()) plan.totalText = UInt64Text(plan.total);
  // Every successful plan records this answer's identity, for a later attempt to compare against.
  plan.identity.known = true;
  plan.identity.total = plan.total;
  plan.identity.etag = answer.etag;
  plan.identity.lastModified = answer.lastModified;
  plan.ok = true;
  return plan;
}
