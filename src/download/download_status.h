// The download status protocol: the one-line text the worker publishes after
// every chunk and the main window splits on every tick, and the rules that
// decide what a file server's answer means for the local file. No window code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Longest status text; a longer one is cut.
const std::size_t kStatusTextLimit = 99;

extern const char kStatusPending[];
extern const char kStateDownloading[];
extern const char kStateCompleted[];
extern const char kStateCanceled[];

// Error texts of the worker; none holds "|".
extern const char kErrorThread[];
extern const char kErrorLocalFile[];
extern const char kErrorInternet[];
extern const char kErrorHostName[];  // follows the Windows error code
extern const char kErrorHostUrl[];
extern const char kErrorContentLength[];
extern const char kErrorNoData[];
extern const char kErrorUnspecified[];
extern const char kErrorTruncated[];
extern const char kErrorTooMuchData[];
extern const char kErrorWrite[];
extern const char kErrorBadRange[];
// "Error: The file server answered with status N"
std::string ServerStatusError(unsigned long status);

// 3725 -> "1 Hrs 2 Min 5 Sec", 60 -> "1 Min 0 Sec", 7 -> "7 Sec".
std::string TimeText(std::uint64_t seconds);

// A rate in bytes per second: "512.00 Bytes/sec", "2.00 KB/sec", "1.50 MB/sec".
std::string SpeedText(double bytesPerSecond);

// done / total x 100 with eight decimals; the first "." becomes the locale's
// decimal separator. A zero total reads as complete.
std::string PercentText(std::uint64_t done, std::uint64_t total, const std::string& decimalSeparator);

// What one status update is made of.
struct StatusUpdate {
  std::uint64_t bytesDone = 0;
  std::uint64_t total = 0;
  std::string totalText;           // field 1 as the server wrote it
  std::uint64_t bytesThisRun = 0;  // received since the transfer began
  std::uint64_t elapsedMilliseconds = 0;
  std::string decimalSeparator = ".";
  std::string state;  // "Downloading" or empty
};

// "percent|total|speed|time left|state", at most kStatusTextLimit characters.
// Without elapsed time or received bytes there is no rate: the speed reads
// "0.00 Bytes/sec" and the time left "N/A".
std::string ComposeStatus(const StatusUpdate& update);

// "100|0 Sec|total|N/A|Completed": the local file already holds the file.
std::string AlreadyCompleteStatus(const std::string& totalText);

// A text cut to the status limit.
std::string BoundedStatus(const std::string& text);

// A status text as the main window reads it.
struct StatusFields {
  bool isError = false;  // one field: an error text
  std::string errorText;
  int percent = 0;  // the leading digits of field 0
  std::string totalText;
  std::string speed;
  std::string timeLeft;
  std::string state;
};
StatusFields ReadStatus(const std::string& text);

// Bytes done for the progress text: total x percent / 100 without overflow;
// 0 when the total holds no number.
std::uint64_t ProgressBytes(const std::string& totalText, int percent);

// A whole number of at most 20 decimal digits that fits 64 bits.
bool ReadByteCount(const std::string& text, std::uint64_t& value);

// What a file server's answer said of the file it sends, kept from the first
// attempt so that a retry goes on only with the same file.
struct FileIdentity {
  bool known = false;        // an answer was taken
  std::uint64_t total = 0;   // the whole file's size
  std::string etag;          // as sent; empty when none
  std::string lastModified;  // as sent; empty when none
};

// How the worker goes on once the server's headers are in.
struct TransferPlan {
  bool ok = false;
  std::string errorText;          // when not ok
  bool restartFromZero = false;   // the server sent the whole file: drop the partial one
  bool askAgainWhole = false;     // the answer cannot follow the part on disk: drop it, ask without Range
  std::uint64_t startOffset = 0;  // where the bytes that arrive belong
  std::uint64_t total = 0;        // the whole file's size
  std::string totalText;
  FileIdentity identity;  // what this answer says of the file
};

struct ServerAnswer {
  unsigned long status = 0;
  std::uint64_t contentLength = 0;  // 0 when the server sent none
  std::string contentRange;         // empty when the server sent none
  std::string etag;                 // empty when the server sent none
  std::string lastModified;         // empty when the server sent none
};

// The extra headers of a request for the file from startOffset: "Range:
// bytes=startOffset-", and after a part on disk of a known file "If-Range:"
// with its strong ETag, else its Last-Modified date (a validator that is
// not one clean header value is left out).
std::string RangeHeaders(std::uint64_t startOffset, const FileIdentity& first);

// Decides from the server's answer to "Range: bytes=startOffset-" what the
// local file gets: 206 with a range that begins at startOffset appends; 200
// starts over from zero; 416 with the local file already whole completes;
// anything else is an error. The total is the Content-Range total, else the
// start offset plus the content length, else expectedSize.
// After a part on disk (startOffset above 0) the answer must be of the file
// `first` describes, when known (its total, and the ETag and Last-Modified
// it had), and a 206 must say where its part begins; otherwise the plan asks
// for the whole file again, from byte 0 without Range.
TransferPlan PlanTransfer(const ServerAnswer& answer, std::uint64_t startOffset, std::uint64_t expectedSize,
                          const FileIdentity& first = FileIdentity());
