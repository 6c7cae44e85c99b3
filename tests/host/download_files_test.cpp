/*
 * Checks the download helpers for paths, file names, record files, status text and file requests.
 * They cover folder, data file and record file paths, and whether a file name from the store may
 * be written inside the vendor folder. They also cover the five-line record file kept beside each
 * download and the status text shown for a file. Finally they cover the bodies, keys and addresses
 * used to fetch files. RecordFileText writes the record and ReadRecordLines and RecordValue read
 * it back, so one round trip pins both sides.
 */
#include "download/download_files.h"

#include <gtest/gtest.h>

#include "download/file_link_rules.h"

namespace {

TEST(DownloadPaths, VendorFolderDataFileAndRecordFile) {
  // The vendor folder sits under a fixed subfolder of the download root. JoinPath adds a backslash
  // only when the folder does not already end with one.
  EXPECT_EQ(VendorFolder("C:\\Downloads", "calder"), "C:\\Downloads\\KestrumPurchase\\calder");
  EXPECT_EQ(JoinPath("C:\\a", "f.zip"), "C:\\a\\f.zip");
  EXPECT_EQ(JoinPath("C:\\a\\", "f.zip"), "C:\\a\\f.zip");
  // The record file path is the data file path with ".cfg" appended.
  EXPECT_EQ(RecordPath("C:\\a\\f.zip"), "C:\\a\\f.zip.cfg");
}

// The rule reads a name as the file system does: in UTF-16, converted from
// the ANSI code page. ASCII names convert one byte to one unit.
std::u16string Units(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST(IsSafeFileName, NamesFromTheStoreStayInTheFolder) {
  // Allowed names include device words that are only prefixes or carry extra digits (CONSOLE,
  // com10), doubled dots inside or at the start, and a leading dot.
  for (const char* good : {"tundra.zip", "Glenmoor Scenery 2.1.exe", "a.b.c", "CONSOLE.txt", "com10.zip", "x",
                           "wx..1.4.dat", "v1..2.zip", "a..b", "..start.zip", ".hidden"})
    EXPECT_TRUE(IsSafeFileName(Units(good))) << good;
  // Refused names are: empty, dot-only names, separators, drive or stream colons, device names in
  // any case even with a space or extension, COM0, LPT0, a trailing dot or space, control
  // characters, and characters Windows forbids in names.
  for (const char* bad :
       {"",          "..\\evil.exe", "../evil.exe",     "sub\\file.zip", "sub/file.zip", "..",
        ".",         "C:evil.exe",   "file.zip:stream", "NUL",           "nul.txt",      "Com1.zip",
        "LPT9",      "con .txt",     "trailing.",       "trailing ",     "tab\tname",    "bell\x07",
        "what?.zip", "star*.zip",    "pipe|.zip",       "quote\".zip",   "<angle>.zip",  "COM0.zip",
        "lpt0"})
    EXPECT_FALSE(IsSafeFileName(Units(bad))) << bad;
}

// COM and LPT with a superscript one, two or three are devices too; other
// superscripts and letters after them are ordinary.
TEST(IsSafeFileName, SuperscriptDeviceNames) {
  // A superscript one, two or three after COM or LPT makes a device name, with or without an
  // extension.
  for (const std::u16string& bad :
       {u"COM\u00B9", u"COM\u00B2.zip", u"com\u00B3 .txt", u"LPT\u00B9.dat", u"lpt\u00B2", u"LPT\u00B3.exe"})
    EXPECT_FALSE(IsSafeFileName(bad));
  // A letter after the superscript, a superscript four, a doubled superscript, or AUX with a
  // superscript still gives an ordinary name.
  for (const std::u16string& good : {u"COM\u00B9x.zip", u"COM\u2074.zip", u"LPT\u00B9\u00B9", u"AUX\u00B9"})
    EXPECT_TRUE(IsSafeFileName(good));
}

TEST(RecordFile, FiveLinesWithCrLfAndTheAsctimeDate) {
  // tm_year counts from 1900 and tm_mon from zero. Unlike C asctime, the expected text zero-pads
  // the day and has no trailing newline.
  std::tm time = {};
  time.tm_year = 126;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_wday = 4;
  time.tm_hour = 7;
  time.tm_min = 8;
  time.tm_sec = 9;
  EXPECT_EQ(AsctimeText(time), "Thu Mar 05 07:08:09 2026");

  const DownloadRecord record = {"AT-4 Tundra", "at4-tundra", "tundra.zip", "Thu Mar 05 07:08:09 2026",
                                 "2.1"};
  const std::string text = RecordFileText(record);
  // Five key=value lines, each ended by CRLF, in fixed order: product, product id, file name,
  // date, version.
  EXPECT_EQ(text,
            "k7product=AT-4 Tundra\r\nk7productid=at4-tundra\r\nfilename=tundra.zip\r\n"
            "date=Thu Mar 05 07:08:09 2026\r\nversion=2.1\r\n");

  const RecordLines lines = ReadRecordLines(text);
  EXPECT_EQ(lines.lines[0], "k7product=AT-4 Tundra");
  // RecordValue returns what follows the first '=', or the whole line when there is none.
  EXPECT_EQ(RecordValue(lines.lines[4]), "2.1");
  EXPECT_EQ(RecordValue("no equals"), "no equals");
  EXPECT_EQ(RecordValue("a=b=c"), "b=c");
  // A text with fewer lines leaves the missing ones empty.
  EXPECT_EQ(ReadRecordLines("only\n").lines[1], "");
  EXPECT_TRUE(IsRecordText(text));
  // The text must begin exactly with the lower-case first key followed by '='.
  for (const char* other : {"", "k7product", "K7PRODUCT=x", " k7product=x", "MZ\x90k7product="})
    EXPECT_FALSE(IsRecordText(other)) << other;

  // A line break in a value from the store would shift every line after it.
  const DownloadRecord broken = {"Two\r\nLines", "p", "f.zip", "d", "1\n2"};
  const RecordLines read = ReadRecordLines(RecordFileText(broken));
  // Each CR or LF in a value becomes a space, so CRLF gives two spaces and the version stays on
  // the fifth line.
  EXPECT_EQ(read.lines[0], "k7product=Two  Lines");
  EXPECT_EQ(read.lines[1], "k7productid=p");
  EXPECT_EQ(read.lines[4], "version=1 2");
}

TEST(FileStatusText, DownloadedAndNotDownloaded) {
  const RecordLines lines = ReadRecordLines(
      "k7product=T\r\nk7productid=p\r\nfilename=tundra.zip\r\ndate=Thu Mar 05 07:08:09 "
      "2026\r\nversion=2.1\r\n");
  EXPECT_EQ(DownloadedStatusText(lines, false, "2.2"),
            "File: tundra.zip\r\nDownloaded on: Thu Mar 05 07:08:09 2026\r\nVersion Downloaded: 2.1\r\n"
            "Available Version: 2.2");
  EXPECT_EQ(DownloadedStatusText(lines, true, "2.2"),
            "Downloaded on: Thu Mar 05 07:08:09 2026\r\nVersion Downloaded: 2.1\r\nAvailable Version: 2.2");
  // A data file without its record file: the same layout, empty values.
  EXPECT_EQ(DownloadedStatusText(RecordLines(), false, "2.2"),
            "File: \r\nDownloaded on: \r\nVersion Downloaded: \r\nAvailable Version: 2.2");
  // The not-downloaded text takes a size string already formatted and ends with a fixed status
  // line.
  EXPECT_EQ(NotDownloadedStatusText("tundra.zip", false, "1.00 MB", "2.2"),
            "File: tundra.zip\r\nFile Size: 1.00 MB\r\nAvailable Version: 2.2\r\nStatus: Not Downloaded");
  EXPECT_EQ(NotDownloadedStatusText("a.zip", true, "10 bytes", "1"),
            "File Size: 10 bytes\r\nAvailable Version: 1\r\nStatus: Not Downloaded");
}

TEST(FileLinkRules, BodiesKeysAndAddresses) {
  const FileLinkCredentials credentials = {"calder", "Rt5kW2pq", "ann+sims@example.com", "P+ss%w&rd=1"};
  // The customer email and password are percent-encoded, while the ':' in the file key passes as
  // it is.
  EXPECT_EQ(FileLinkBody(credentials, "sc-glenmoor:1"),
            "vid=calder&vpwd=Rt5kW2pq&login=ann%2Bsims@example.com&password=P%2Bss%25w%26rd%3D1"
            "&pid=sc-glenmoor:1&version=2.11&qs=2");
  // An empty serial still sends an empty data field.
  EXPECT_EQ(PostProcessBody(credentials, "ORD-1", "tr-signalbox", ""),
            "action=postprocess&email=ann%2Bsims@example.com&password=P%2Bss%25w%26rd%3D1&vendorid=calder"
            "&ordernum=ORD-1&productid=tr-signalbox&data=&version=2.11&qs=2");
  // A serial (or order) holding what a form decoder reads otherwise reaches the vendor as it is.
  const std::string body = PostProcessBody(credentials, "ORD+1", "tr-signalbox", "K3y+b/64==&x");
  EXPECT_NE(body.find("&ordernum=ORD%2B1&productid=tr-signalbox&data=K3y%2Bb/64%3D%3D%26x&"),
            std::string::npos)
      << body;
  // A reply is confirmed by a case-sensitive "success" at its start.
  EXPECT_TRUE(PostProcessConfirmed("success"));
  EXPECT_TRUE(PostProcessConfirmed("success: noted"));
  EXPECT_FALSE(PostProcessConfirmed("Success"));
  EXPECT_FALSE(PostProcessConfirmed("succes"));

  // Only products with several files get a suffix, and it is the file number minus one, so file 1
  // becomes ":0".
  EXPECT_EQ(FileLinkKey("tundra", false, 0), "tundra");
  EXPECT_EQ(FileLinkKey("glen", true, 1), "glen:0");
  EXPECT_EQ(FileLinkKey("glen", true, 2), "glen:1");

  std::string id;
  // A link must have exactly five '|'-separated fields, and the id is the last one; four or six
  // fields are refused.
  EXPECT_TRUE(FileIdOfLink("a|b|c|d|F123", id));
  EXPECT_EQ(id, "F123");
  EXPECT_FALSE(FileIdOfLink("a|b|c|d", id));
  EXPECT_FALSE(FileIdOfLink("a|b|c|d|e|f", id));
  EXPECT_FALSE(FileIdOfLink("", id));
  // The address is plain http to sendfile.php with the id as the query value.
  EXPECT_EQ(FileAddress("localhost:8081", "F123"), "http://localhost:8081/sendfile.php?id=F123");
}

// The file id goes into the request line as it stands: only letters,
// digits and ". _ : -" may reach it.
TEST(FileIdOfLink, OnlyIdsOfSafeCharactersReachTheRequestLine) {
  std::string id;
  // Each accepted id is copied out unchanged.
  for (const char* good : {"F123", "0123456789abcdef", "test-300000", "a.b_c:d-E"}) {
    EXPECT_TRUE(FileIdOfLink(std::string("ok|calder|p|1|") + good, id)) << good;
    EXPECT_EQ(id, good);
  }
  // Refused ids cover line breaks, blanks, '#', '&', '/', '?', percent escapes and a non-ASCII
  // byte, each of which could change the request line.
  for (const char* bad : {"", "F77\r\nX-Evil: 1", "F77\n", "F77\r", "F 77", "F77#top", "F77&id=9", "F77/..",
                          "F77?x", "F%2077", "F77\t", "F\xC4"}) {
    id = "kept";
    EXPECT_FALSE(FileIdOfLink(std::string("ok|calder|p|1|") + bad, id)) << bad;
  }
}

}  // namespace
