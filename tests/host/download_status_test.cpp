/*
 * Tests the download status helpers against exact strings. TimeText, SpeedText and PercentText
 * build the pieces that ComposeStatus joins into a pipe-separated status line of five fields, and
 * ReadStatus and ProgressBytes read such a line back. PlanTransfer turns a file server's answer,
 * the bytes already on disk and the identity of the first answer into a plan: resume, restart from
 * zero, ask again for the whole file, or fail. RangeHeaders builds the request side of a resume.
 * Small helpers build StatusUpdate and ServerAnswer values, so each case states only the numbers
 * that matter.
 */
#include "download/download_status.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A zero hours or minutes part is left out, but seconds are always shown: 3725 is 1·3600 + 2·60 +
// 5, and 3600 has no minutes part.
TEST(TimeText, HoursAndMinutesOnlyWhenThereAreAny) {
  EXPECT_EQ(TimeText(3725), "1 Hrs 2 Min 5 Sec");
  EXPECT_EQ(TimeText(60), "1 Min 0 Sec");
  EXPECT_EQ(TimeText(7), "7 Sec");
  EXPECT_EQ(TimeText(3600), "1 Hrs 0 Sec");
  EXPECT_EQ(TimeText(0), "0 Sec");
}

TEST(SpeedText, BytesKilobytesAndMegabytes) {
  EXPECT_EQ(SpeedText(512), "512.00 Bytes/sec");
  // The unit is chosen from the raw rate before rounding, so 1023.996 stays in bytes even though
  // it prints as 1024.00.
  EXPECT_EQ(SpeedText(1023.996), "1024.00 Bytes/sec");
  EXPECT_EQ(SpeedText(2048), "2.00 KB/sec");
  EXPECT_EQ(SpeedText(1572864), "1.50 MB/sec");
  // The same digits as the C library's "%.2f", small and large.
  for (const double rate :
       {0.0, 0.004, 0.005, 1.5, 999.999, 1023.994, 5000.0, 123456.789, 9.87e8, 1.2e15, 1.8e19}) {
    char text[64];
    // Uses the same thresholds as the unit choice (1024 and 1048576), so only the number is
    // checked here and not the unit word.
    const double shown = rate < 1024 ? rate : rate < 1048576 ? rate / 1024 : rate / 1048576;
    std::snprintf(text, sizeof text, "%.2f", shown);
    // Compares the digits and the space that follows them, so a longer number that starts with the
    // same digits still fails.
    EXPECT_EQ(SpeedText(rate).substr(0, std::string(text).size() + 1), std::string(text) + " ") << rate;
  }
}

TEST(PercentText, EightDecimalsAsTheCLibraryWritesThem) {
  // 536870912 is 2^29, so 536870911 is one byte short of the total and must not print as 100.
  for (const std::uint64_t done : {0ull, 1ull, 10240ull, 123456789ull, 536870911ull, 536870912ull}) {
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", static_cast<double>(done) / 536870912.0 * 100);
    EXPECT_EQ(PercentText(done, 536870912, "."), text) << done;
  }
}

// Builds a downloading update whose total text is simply the total in decimal, with the decimal
// separator left at its default.
StatusUpdate Update(std::uint64_t done, std::uint64_t total, std::uint64_t run, std::uint64_t ms) {
  StatusUpdate update;
  update.bytesDone = done;
  update.total = total;
  update.totalText = std::to_string(total);
  update.bytesThisRun = run;
  update.elapsedMilliseconds = ms;
  update.state = kStateDownloading;
  return update;
}

TEST(ComposeStatus, FiveFieldsAfterEveryChunk) {
  // 512 bytes in one second, 1024 of 4096 done (256 resumed): 3072 bytes at 512/s = 6 s, shown as 7.
  StatusUpdate update = Update(1024, 4096, 512, 1000);
  // Fields are percent, total text, speed, time left and state.
  EXPECT_EQ(ComposeStatus(update), "25.00000000|4096|512.00 Bytes/sec|7 Sec|Downloading");
  update.state.clear();
  // An empty state still keeps its separator, so the line always has five fields.
  EXPECT_EQ(ComposeStatus(update), "25.00000000|4096|512.00 Bytes/sec|7 Sec|");
  // With nothing left, 0 bytes at 2048/s still reads 1 Sec, the same whole seconds plus one as the
  // 6 to 7 case above.
  EXPECT_EQ(ComposeStatus(Update(2048, 2048, 2048, 1000)), "100.00000000|2048|2.00 KB/sec|1 Sec|Downloading");
}

TEST(ComposeStatus, OnlyThePercentFieldTakesTheLocaleSeparator) {
  StatusUpdate update = Update(1, 3, 1536, 1000);
  update.decimalSeparator = ",";
  // The speed keeps its '.' whatever the separator: 1536 bytes in one second is 1536/1024 = 1.50
  // KB/sec.
  EXPECT_EQ(ComposeStatus(update), "33,33333333|3|1.50 KB/sec|1 Sec|Downloading");
  update.decimalSeparator = ".";
  EXPECT_EQ(ComposeStatus(update), "33.33333333|3|1.50 KB/sec|1 Sec|Downloading");
}

TEST(ComposeStatus, NoRateWithoutTimeOrBytesAndNeverLongerThanTheLimit) {
  // Zero elapsed milliseconds gives a speed of 0.00 and N/A for the time, instead of a division by
  // zero.
  EXPECT_EQ(ComposeStatus(Update(10, 100, 10, 0)), "10.00000000|100|0.00 Bytes/sec|N/A|Downloading");
  EXPECT_EQ(ComposeStatus(Update(0, 100, 0, 500)), "0.00000000|100|0.00 Bytes/sec|N/A|Downloading");
  // The largest total, one byte per hour: every field at its widest still fits.
  StatusUpdate slow = Update(1, UINT64_MAX, 1, 3600000);
  const std::string text = ComposeStatus(slow);
  EXPECT_LE(text.size(), kStatusTextLimit);
  // However wide the other fields get, the state field is not cut off the end.
  EXPECT_EQ(text.substr(text.size() - 12), "|Downloading");
  StatusUpdate fast = Update(UINT64_MAX - 1, UINT64_MAX, UINT64_MAX - 1, 1);
  fast.totalText = std::string(40, '9');  // cut to 20 digits
  EXPECT_LE(ComposeStatus(fast).size(), kStatusTextLimit);
  // An already finished file has a field order of its own: a percent without decimals, then the
  // time, then the total.
  EXPECT_EQ(AlreadyCompleteStatus("1000"), "100|0 Sec|1000|N/A|Completed");
}

TEST(ReadStatus, ErrorsAreOneFieldAndPercentIsItsLeadingDigits) {
  // An error text is kept whole as a single field and marked as an error.
  const StatusFields error = ReadStatus(kErrorHostUrl);
  EXPECT_TRUE(error.isError);
  EXPECT_EQ(error.errorText, kErrorHostUrl);

  const StatusFields comma = ReadStatus("42,5|1000|2.00 KB/sec|7 Sec|Downloading");
  EXPECT_FALSE(comma.isError);
  // The percent is only the leading digits, so "42,5" reads as 42 whatever separator wrote it.
  EXPECT_EQ(comma.percent, 42);
  EXPECT_EQ(comma.totalText, "1000");
  EXPECT_EQ(comma.speed, "2.00 KB/sec");
  EXPECT_EQ(comma.timeLeft, "7 Sec");
  EXPECT_EQ(comma.state, kStateDownloading);

  EXPECT_EQ(ReadStatus(kStatusPending).state, "Pending");
  // A percent too large to hold is held to 100.
  EXPECT_EQ(ReadStatus("99999999999999999999|1|x|y|Downloading").percent, 100);
  // A line with too few fields leaves the state empty rather than failing.
  EXPECT_EQ(ReadStatus("x|1").state, "");
}

TEST(ProgressBytes, ShareOfTheTotalWithoutOverflow) {
  // The byte count is total × percent / 100: 1000 × 42 / 100 = 420.
  EXPECT_EQ(ProgressBytes("1000", 42), 420u);
  // Half of UINT64_MAX rounds down, without the product overflowing 64 bits.
  EXPECT_EQ(ProgressBytes("18446744073709551615", 50), 9223372036854775807u);
  EXPECT_EQ(ProgressBytes("18446744073709551615", 100), UINT64_MAX);
  EXPECT_EQ(ProgressBytes("*", 50), 0u);
  // A total that cannot be read (a star, or 21 digits) gives 0 bytes.
  EXPECT_EQ(ProgressBytes("184467440737095516150", 50), 0u);
}

TEST(ReadByteCount, DigitsThatFitSixtyFourBits) {
  // Starts at 7 so that a success visibly overwrites it.
  std::uint64_t value = 7;
  EXPECT_TRUE(ReadByteCount("18446744073709551615", value));
  EXPECT_EQ(value, UINT64_MAX);
  // The rejected inputs are empty text, non-digits, one past UINT64_MAX, a count of 21 digits even
  // when its value is small, a sign, trailing junk and leading blanks.
  for (const char* bad : {"", "*", "18446744073709551616", "000000000000000000001", "-1", "12a", " 1"})
    EXPECT_FALSE(ReadByteCount(bad, value)) << bad;
}

ServerAnswer Answer(unsigned long status, std::uint64_t contentLength, const std::string& contentRange,
                    const std::string& etag = "", const std::string& lastModified = "") {
  ServerAnswer answer;
  answer.status = status;
  answer.contentLength = contentLength;
  answer.contentRange = contentRange;
  answer.etag = etag;
  answer.lastModified = lastModified;
  return answer;
}

// One row of the table: the server's status and headers, the bytes already on disk and the
// expected size go in; ok, restart, start, total and total text come out, plus the error text on
// failure.
struct PlanCase {
  const char* name;
  unsigned long status;
  std::uint64_t contentLength;
  const char* contentRange;
  std::uint64_t startOffset;
  std::uint64_t expectedSize;
  bool ok;
  bool restart;
  std::uint64_t start;
  std::uint64_t total;
  const char* totalText;
  const char* error;
};

TEST(PlanTransfer, WhatTheServerAnswerMeansForTheLocalFile) {
  const std::string notFound = ServerStatusError(404);
  const std::string unsatisfiable = ServerStatusError(416);
  // A star or unreadable total falls back to start plus length (400 + 600 = 1000). With no length,
  // the expected size (10) is used. A 200 answer to an offset of 400 restarts at 0. A plain 200
  // takes its length (1000) over the expected size (5). A 416 whose total equals the offset means
  // the file is already whole, and an offset of 1200 past a total of 1000 is an error.
  const PlanCase cases[] = {
      {"whole file as a range", 206, 1000, "bytes 0-999/1000", 0, 0, true, false, 0, 1000, "1000", ""},
      {"resumed range", 206, 600, "bytes 400-999/1000", 400, 1000, true, false, 400, 1000, "1000", ""},
      {"range from elsewhere", 206, 600, "bytes 0-599/1000", 400, 1000, false, false, 0, 0, "",
       kErrorBadRange},
      {"no content range from the start", 206, 1000, "", 0, 0, true, false, 0, 1000, "1000", ""},
      {"star total", 206, 600, "bytes 400-999/*", 400, 0, true, false, 400, 1000, "1000", ""},
      {"total beyond 20 digits", 206, 600, "bytes 400-999/123456789012345678901", 400, 0, true, false, 400,
       1000, "1000", ""},
      {"no length, expected size", 206, 0, "bytes 0-9/*", 0, 10, true, false, 0, 10, "10", ""},
      {"no length, no expected size", 206, 0, "bytes 0-9/10", 0, 0, false, false, 0, 0, "",
       kErrorContentLength},
      {"range ignored", 200, 1000, "", 400, 1000, true, true, 0, 1000, "1000", ""},
      {"plain whole file", 200, 1000, "", 0, 5, true, false, 0, 1000, "1000", ""},
      {"not found", 404, 120, "", 0, 1000, false, false, 0, 0, "", notFound.c_str()},
      {"server error", 500, 120, "", 400, 1000, false, false, 0, 0, "",
       "Error: The file server answered with status 500"},
      {"already whole", 416, 0, "bytes */1000", 1000, 1000, true, false, 1000, 1000, "1000", ""},
      {"beyond the end", 416, 0, "bytes */1000", 1200, 1000, false, false, 0, 0, "", unsatisfiable.c_str()},
      {"zero total", 206, 1, "bytes 0-0/0", 0, 0, true, false, 0, 0, "0", ""},
      // A total below where the part begins would make a partial file look whole.
      {"total below the offset", 206, 10, "bytes 12000-12009/0", 12000, 0, false, false, 0, 0, "",
       kErrorBadRange},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TransferPlan plan =
        PlanTransfer(Answer(c.status, c.contentLength, c.contentRange), c.startOffset, c.expectedSize);
    EXPECT_EQ(plan.ok, c.ok);
    EXPECT_EQ(plan.errorText, c.error);
    // A failed plan carries only its error text, so its other fields are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(plan.restartFromZero, c.restart);
    EXPECT_EQ(plan.startOffset, c.start);
    EXPECT_EQ(plan.total, c.total);
    EXPECT_EQ(plan.totalText, c.totalText);
  }
  // An error text may stand in as a whole status line, and a '|' would split it into fields.
  EXPECT_EQ(std::string(kErrorTruncated).find('|'), std::string::npos);
}

// A resume goes on only with the file the first attempt was sending; any
// answer that cannot be placed after the part on disk is asked for again
// whole, from byte 0.
TEST(PlanTransfer, AResumeGoesOnOnlyWithTheSameFile) {
  const std::string date = "Sun, 01 Mar 2026 10:00:00 GMT";
  FileIdentity first;
  first.known = true;
  first.total = 1000;
  first.etag = "\"a1\"";
  first.lastModified = date;
  FileIdentity byTotalOnly;
  byTotalOnly.known = true;
  byTotalOnly.total = 1000;
  // Ask again means the answer cannot follow the 400 bytes on disk. Restart means a 200 answer is
  // taken whole from byte 0.
  enum Outcome { kResume, kRestart, kAskAgain, kComplete };
  struct Case {
    const char* name;
    unsigned long status;
    const char* contentRange;
    std::uint64_t contentLength;
    const char* etag;
    const char* lastModified;
    const FileIdentity& first;
    Outcome outcome;
  } cases[] = {
      {"the same file", 206, "bytes 400-999/1000", 600, "\"a1\"", date.c_str(), first, kResume},
      {"the same total, nothing else known", 206, "bytes 400-999/1000", 600, "", "", byTotalOnly, kResume},
      {"a star total of the same length", 206, "bytes 400-999/*", 600, "\"a1\"", date.c_str(), first,
       kResume},
      {"another total", 206, "bytes 400-1249/1250", 850, "\"a1\"", date.c_str(), first, kAskAgain},
      {"another ETag", 206, "bytes 400-999/1000", 600, "\"b2\"", date.c_str(), first, kAskAgain},
      {"another date", 206, "bytes 400-999/1000", 600, "\"a1\"", "Mon, 02 Mar 2026 10:00:00 GMT", first,
       kAskAgain},
      {"no ETag where the first had one", 206, "bytes 400-999/1000", 600, "", date.c_str(), first, kAskAgain},
      {"another total by length", 206, "bytes 400-999/*", 700, "\"a1\"", date.c_str(), first, kAskAgain},
      {"no content range", 206, "", 1000, "\"a1\"", date.c_str(), first, kAskAgain},
      {"no content range, nothing known", 206, "", 1000, "", "", FileIdentity(), kAskAgain},
      {"a star range", 206, "bytes */1000", 1000, "\"a1\"", date.c_str(), first, kAskAgain},
      {"If-Range answered with the whole file", 200, "", 1250, "\"b2\"", date.c_str(), first, kRestart},
      {"already whole", 416, "bytes */400", 0, "\"a1\"", date.c_str(), byTotalOnly, kAskAgain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TransferPlan plan = PlanTransfer(
        Answer(c.status, c.contentLength, c.contentRange, c.etag, c.lastModified), 400, 0, c.first);
    // Every case in the table either proceeds or asks again; none of them is a plain failure.
    ASSERT_TRUE(plan.ok || plan.askAgainWhole) << plan.errorText;
    EXPECT_EQ(plan.askAgainWhole, c.outcome == kAskAgain);
    if (c.outcome == kAskAgain) continue;
    EXPECT_EQ(plan.restartFromZero, c.outcome == kRestart);
    EXPECT_EQ(plan.startOffset, c.outcome == kRestart ? 0u : 400u);
    // A plan that proceeds records the identity of this answer, its ETag and date, for any later
    // resume.
    EXPECT_TRUE(plan.identity.known);
    EXPECT_EQ(plan.identity.etag, c.etag);
    EXPECT_EQ(plan.identity.lastModified, c.lastModified);
  }

  // The whole file asked for again: from byte 0 a 206 without a range is the file.
  const TransferPlan whole = PlanTransfer(Answer(206, 1250, "", "\"b2\""), 0, 0, FileIdentity());
  EXPECT_TRUE(whole.ok);
  EXPECT_FALSE(whole.askAgainWhole);
  EXPECT_EQ(whole.total, 1250u);
  EXPECT_EQ(whole.identity.total, 1250u);
  EXPECT_EQ(whole.identity.etag, "\"b2\"");

  // The same file is still the same at its end: complete without a read.
  const TransferPlan complete = PlanTransfer(Answer(416, 0, "bytes */1000", "\"a1\"", date), 1000, 0, first);
  EXPECT_TRUE(complete.ok);
  EXPECT_EQ(complete.total, 1000u);
}

// A resume names the part on disk and the file it belongs to: the first
// answer's strong ETag, else its Last-Modified date.
TEST(RangeHeaders, RangeAndIfRange) {
  FileIdentity first;
  // An unknown identity adds no If-Range, even at an offset.
  EXPECT_EQ(RangeHeaders(0, first), "Range: bytes=0-");
  EXPECT_EQ(RangeHeaders(400, first), "Range: bytes=400-");
  first.known = true;
  first.total = 1000;
  // A known total alone is not a validator, so still no If-Range is sent.
  EXPECT_EQ(RangeHeaders(400, first), "Range: bytes=400-");
  first.lastModified = "Sun, 01 Mar 2026 10:00:00 GMT";
  EXPECT_EQ(RangeHeaders(400, first), "Range: bytes=400-\r\nIf-Range: Sun, 01 Mar 2026 10:00:00 GMT");
  first.etag = "W/\"weak\"";
  // A weak ETag (W/ prefix) is passed over, and the date is used instead.
  EXPECT_EQ(RangeHeaders(400, first), "Range: bytes=400-\r\nIf-Range: Sun, 01 Mar 2026 10:00:00 GMT");
  first.etag = "\"a1\"";
  // A strong ETag is preferred over the date.
  EXPECT_EQ(RangeHeaders(400, first), "Range: bytes=400-\r\nIf-Range: \"a1\"");
  // At offset 0 there is no part on disk to protect, so no If-Range is sent.
  EXPECT_EQ(RangeHeaders(0, first), "Range: bytes=0-");
  // A validator that would break the header line is not sent.
  first.etag = "\"a\r\nX: 1\"";
  first.lastModified.clear();
  EXPECT_EQ(RangeHeaders(400, first), "Range: bytes=400-");
}

}  // namespace
