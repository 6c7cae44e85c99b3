// Where downloads go and what is kept beside them: folder and file paths,
// the file names the store may hand out, the record file and the file
// status text of the panel. No window code.
#pragma once

#include <ctime>
#include <string>

// Longest local path (folder or file).
const std::size_t kMaxLocalPath = 259;

// downloadFolder + "\KestrumPurchase\" + vendorId.
std::string VendorFolder(const std::string& downloadFolder, const std::string& vendorId);
// folder + "\" + fileName (no second "\" when folder already ends with one).
std::string JoinPath(const std::string& folder, const std::string& fileName);
std::string RecordPath(const std::string& dataPath);

// A name that names one file in the vendor folder, read as the file system
// reads it: in UTF-16, converted from the code page the ANSI file functions
// use (so the bytes that make "COM\u00B9" depend on that code page). Not
// empty, not "." or "..", no path separator, no drive or stream colon, no
// control character or character Windows refuses in names, no reserved
// device name (with or without an extension), no trailing dot or blank.
bool IsSafeFileName(const std::u16string& name);

// The local time in the C library's asctime form without its line end:
// "Www Mmm DD hh:mm:ss YYYY", the day of month always in two digits.
std::string AsctimeText(const std::tm& time);

// What a download is for, taken when it starts: completion, Cancel and the
// record act on this, not on what the panel shows by then.
struct DownloadTarget {
  std::string productId;
  std::string title;
  std::string fileName;
  std::string version;
  std::string fileSize;
  std::string fileSizeText;
  bool multiFile = false;
  std::string postProcess;
  std::string orderNumber;
  std::string serialNumber;
  std::string dataPath;
};

// The five lines of a record file, each ending with CR LF.
struct DownloadRecord {
  std::string title;
  std::string productId;
  std::string fileName;
  std::string date;
  std::string version;
};
std::string RecordFileText(const DownloadRecord& record);

// The record file's five lines as they are read back: up to each line feed,
// without the carriage return; missing lines are empty.
struct RecordLines {
  std::string lines[5];
};
RecordLines ReadRecordLines(const std::string& text);

// Whether a file's text is a record file's: its first line begins
// "k7product=". The vendor folder holds every product's files, so a file
// named like a record may be another product's file.
bool IsRecordText(const std::string& text);

// The part after the first "=", or the whole line when it has none.
std::string RecordValue(const std::string& line);

// The file status of a downloaded file, from its record lines (empty values
// when there is no record file).
std::string DownloadedStatusText(const RecordLines& record, bool multiFile,
                                 const std::string& availableVersion);
// The file status of a file not downloaded.
std::string NotDownloadedStatusText(const std::string& fileName, bool multiFile,
                                    const std::string& fileSizeText, const std::string& availableVersion);
