// Downloaded files: the size text, the record file beside each downloaded
// file, the file status of the panel, the file selector and the two file
// buttons.
#pragma once

#include <string>

#include "download/download_files.h"

struct StoreSession;

// A byte count in text (read as strtoll reads it with base 0) as the shell's
// short size text ("1.00 MB"); empty when the text holds no count, a
// negative one or one beyond 64 bits.
std::string SizeText(const std::string& text);

// Writes the record file of a completed download; false when it cannot be
// written (nothing is reported: the panel then goes by the data file).
bool WriteDownloadRecord(const DownloadTarget& target);

// Fills the file status of an owned product from its downloaded file and
// its record file, and enables Open Downloaded File when there is one.
void ShowFileStatus(StoreSession& session);

// The file selector's CBN_SELCHANGE.
void OnFileSelected(StoreSession& session);

// Opens the vendor folder, or the download folder when that fails.
void OpenFileFolder(StoreSession& session);

// Opens the downloaded file, else the fallback file, else says it is missing.
void OpenDownloadedFile(StoreSession& session);

// The data file of the shown product; empty when its name would leave the
// vendor folder.
std::string DataFilePath(const StoreSession& session, const std::string& fileName);

// The size of a file, or -1 when there is none.
long long LocalFileSize(const std::string& path);
