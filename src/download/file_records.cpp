/*
 * Tracks downloaded files and shows their status in the product panel. Each data file lives in a
 * vendor folder under the download folder, with a record file beside it (RecordPath of the data
 * path) whose text IsRecordText must accept. WriteDownloadRecord writes that record after a
 * download, but only where the place is free or already holds a record. ShowFileStatus and
 * ShowOwnedProductFiles lead to ShowStatusOfFile, which sets downloads.dataFilePath and
 * downloads.fallbackPath and enables Open Downloaded File. OpenDownloadedFile later tries those
 * two paths in that order. OnFileSelected answers the selector and keeps downloads.chosenFileName,
 * so choosing the same file again does nothing.
 */
#include "download/file_records.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/shell.h"
#include "base/win_handles.h"
#include "product/product_panel.h"
#include "resource.h"

namespace {

// A record file is five short lines; anything longer is not one of ours.
const DWORD kRecordReadLimit = 64 * 1024;
const std::size_t kSelectorTextLimit = 99;

bool ReadSmallFile(const std::string& path, std::string& text) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  // The buffer is filled to the limit and then cut to the bytes actually read; a failed read
  // leaves an empty text but still returns true, so callers rely on IsRecordText to refuse it.
  text.assign(kRecordReadLimit, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), &text[0], kRecordReadLimit, &read, nullptr)) read = 0;
  text.resize(read);
  return true;
}

// The name as CreateFileA hands it to the file system: converted from the
// ANSI code page. Bytes that do not convert name no file of ours.
bool IsSafeLocalFileName(const std::string& name) {
  if (name.empty()) return false;
  const int size = static_cast<int>(name.size());
  // With MB_ERR_INVALID_CHARS the counting call returns 0 for bytes that are invalid in the ANSI
  // code page, so such a name is refused before any path is built.
  const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, &wide[0], units);
  return IsSafeFileName(std::u16string(wide.begin(), wide.end()));
}

int SelectorItem(HWND window) {
  // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; item 0 is the "Select File..."
  // prompt.
  return static_cast<int>(SendDlgItemMessageA(window, IDC_FILE_SELECTOR, CB_GETCURSEL, 0, 0));
}

std::string SelectorText(HWND window) {
  return ComboSelectionText(GetDlgItem(window, IDC_FILE_SELECTOR), kSelectorTextLimit);
}

// The status of the file selected names, its size already taken.
void ShowStatusOfFile(HWND window, const VendorState& vendor, DownloadState& downloads,
                      const SelectedProduct& selected, bool rowChanged) {
  const std::string dataPath = DataFilePath(downloads.downloadFolder, vendor.vendorId, selected.fileName);
  // Stored even when empty, so a refused name replaces the previous file's path.
  downloads.dataFilePath = dataPath;

  // A name that would leave the folder names no file of ours.
  const bool dataExists = !dataPath.empty() && LocalFileSize(dataPath) >= 0;
  std::string recordText;
  // Another product's file named like the record is no record.
  const bool recordOpened =
      !dataPath.empty() && ReadSmallFile(RecordPath(dataPath), recordText) && IsRecordText(recordText);
  if (!recordOpened) recordText.clear();
  // Cleared before each status, so the previous file's fallback is never opened for this one.
  downloads.fallbackPath.clear();
  std::string text;
  if (recordOpened || dataExists) {
    // When only the data file exists, recordText is empty here and the lines are read from an
    // empty text.
    const RecordLines lines = ReadRecordLines(recordText);
    // The line holds a title from the store: only a name that stays in the
    // folder is ever opened.
    if (IsSafeLocalFileName(lines.lines[0]))
      downloads.fallbackPath =
          JoinPath(VendorFolder(downloads.downloadFolder, vendor.vendorId), lines.lines[0]);
    text = DownloadedStatusText(lines, selected.multiFile, selected.version);
    EnableControls(window, {IDC_OPEN_DOWNLOADED_FILE}, true);
  } else {
    text = NotDownloadedStatusText(selected.fileName, selected.multiFile, selected.fileSizeText,
                                   selected.version);
    EnableControls(window, {IDC_OPEN_DOWNLOADED_FILE}, false);
  }
  SetControlText(window, selected.multiFile ? IDC_FILE_SELECTOR_STATUS : IDC_FILE_STATUS, text);
  ShowFileStatusControl(window, selected);
  // The progress text is reset only when the panel's row differs from the row last shown, so a
  // download's progress stays visible on its own row.
  if (rowChanged) SetControlText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Progress");
}

}  // namespace

long long LocalFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  // The two 32-bit halves are joined: high 1 and low 5 give 4294967301 bytes.
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

std::string DataFilePath(const std::string& downloadFolder, const std::string& vendorId,
                         const std::string& fileName) {
  // Callers test the empty result with dataPath.empty() before touching the file system.
  if (!IsSafeLocalFileName(fileName)) return std::string();
  return JoinPath(VendorFolder(downloadFolder, vendorId), fileName);
}

RecordPlace ReadRecordPlace(const std::string& recordPath) {
  // A missing file, a directory and an empty file all count as free, so an empty file in that
  // place is overwritten by CREATE_ALWAYS.
  if (LocalFileSize(recordPath) <= 0) return RecordPlace::kFree;
  std::string text;
  // A file that exists but cannot be opened counts as another file, so it is never overwritten.
  if (!ReadSmallFile(recordPath, text)) return RecordPlace::kOtherFile;
  return IsRecordText(text) ? RecordPlace::kRecord : RecordPlace::kOtherFile;
}

bool WriteDownloadRecord(const DownloadTarget& target) {
  if (ReadRecordPlace(RecordPath(target.dataPath)) == RecordPlace::kOtherFile) return false;
  const std::time_t now = std::time(nullptr);
  // localtime can return null; the record then carries an empty date.
  const std::tm* local = std::localtime(&now);
  DownloadRecord record = {target.title, target.productId, target.fileName, local ? AsctimeText(*local) : "",
                           target.version};
  const std::string text = RecordFileText(record);
  // CREATE_ALWAYS truncates an earlier record of the same file before the new text is written.
  FileHandle file(CreateFileA(RecordPath(target.dataPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  // A short write also counts as failure.
  return WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

void ShowFileStatus(HWND window, const VendorState& vendor, DownloadState& downloads, ProductPageState& page,
                    const CatalogState& catalog) {
  SelectedProduct& selected = page.selected;
  // With only the prompt chosen, the size fields are left as they were and no file is looked up.
  if (selected.multiFile && SelectorItem(window) == 0) {
    SetControlText(window, IDC_FILE_STATUS, "File Status: Select a File...");
    ShowFileStatusControl(window, selected);
    return;
  }
  if (selected.multiFile) {
    // The chosen file's size is found by name in the product's file list; a name not in the list
    // keeps the previous size text.
    for (const FileEntry& file : selected.productFiles) {
      if (file.name != selected.fileName) continue;
      selected.fileSizeText = SizeText(file.size);
      selected.fileSize = file.size;
      break;
    }
  }
  ShowStatusOfFile(window, vendor, downloads, selected, page.listRowNow != catalog.shownListItem);
}

void ShowOwnedProductFiles(HWND window, const VendorState& vendor, DownloadState& downloads,
                           const ProductPageState& page, const CatalogState& catalog) {
  const SelectedProduct& selected = page.selected;
  // A product with several files waits for OnFileSelected; a single file shows its status at once.
  if (selected.multiFile) downloads.chosenFileName.clear();
  downloads.fallbackPath.clear();
  if (!selected.multiFile)
    ShowStatusOfFile(window, vendor, downloads, selected, page.listRowNow != catalog.shownListItem);
}

void OnFileSelected(HWND window, const VendorState& vendor, DownloadState& downloads, ProductPageState& page,
                    const CatalogState& catalog) {
  SelectedProduct& selected = page.selected;
  // Below 1 covers both no selection (-1) and the prompt (0); all three file buttons are disabled.
  if (SelectorItem(window) < 1) {
    downloads.chosenFileName.clear();
    SetControlText(window, IDC_FILE_SELECTOR_STATUS, "File Status: Select a File...");
    SetControlText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Progress");
    EnableControls(window, {IDC_OPEN_DOWNLOADED_FILE, IDC_DOWNLOAD_FILE, IDC_CANCEL_DOWNLOAD}, false);
    ShowFileStatusControl(window, selected);
    return;
  }
  selected.fileName = SelectorText(window);
  // Choosing the file already chosen returns early, so the progress text and buttons are not
  // reset.
  if (selected.fileName == downloads.chosenFileName) return;
  downloads.chosenFileName = selected.fileName;
  EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  SetControlText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Progress");
  ShowFileStatus(window, vendor, downloads, page, catalog);
}

void OpenFileFolder(HWND window, const VendorState& vendor, const DownloadState& downloads) {
  // ShellOpen failing, e.g. when the vendor folder does not exist yet, falls back to the download
  // folder itself.
  if (!ShellOpen(window, VendorFolder(downloads.downloadFolder, vendor.vendorId)))
    ShellOpen(window, downloads.downloadFolder);
}

void OpenDownloadedFile(HWND window, const VendorState& vendor, const DownloadState& downloads,
                        const SelectedProduct& selected) {
  const std::string dataPath = DataFilePath(downloads.downloadFolder, vendor.vendorId, selected.fileName);
  // The data file must hold at least one byte; otherwise the fallback path built from the record's
  // first line is tried.
  if (!dataPath.empty() && LocalFileSize(dataPath) > 0) {
    ShellOpen(window, dataPath);
  } else if (!downloads.fallbackPath.empty() && LocalFileSize(downloads.fallbackPath) > 0) {
    ShellOpen(window, downloads.fallbackPath);
  } else {
    AppMessageBox(nullptr, window,
                  "There was an error locating the product download. Please re-download the software.", "",
                  MB_ICONEXCLAMATION);
  }
}
