#include "download/file_records.h"

#include <windows.h>
#include <shlwapi.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "app/main_window.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "app/win_handles.h"
#include "download/product_panel.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

// A record file is five short lines; anything longer is not one of ours.
const DWORD kRecordReadLimit = 64 * 1024;
const int kSelectorTextLimit = 99;

bool ReadSmallFile(const std::string& path, std::string& text) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  text.assign(kRecordReadLimit, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), &text[0], kRecordReadLimit, &read, nullptr)) read = 0;
  text.resize(read);
  return true;
}

int SelectorItem(HWND window) {
  return static_cast<int>(SendDlgItemMessageA(window, IDC_FILE_SELECTOR, CB_GETCURSEL, 0, 0));
}

std::string SelectorText(HWND window) {
  const HWND selector = GetDlgItem(window, IDC_FILE_SELECTOR);
  const LRESULT item = SendMessageA(selector, CB_GETCURSEL, 0, 0);
  const LRESULT length = SendMessageA(selector, CB_GETLBTEXTLEN, item, 0);
  if (item == CB_ERR || length == CB_ERR) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(selector, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<std::size_t>(length) < kSelectorTextLimit ? static_cast<std::size_t>(length)
                                                                     : kSelectorTextLimit);
  return text;
}

void SetText(HWND window, int id, const std::string& text) { SetDlgItemTextA(window, id, text.c_str()); }

}  // namespace

std::string SizeText(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long bytes = std::strtoll(start, &end, 0);
  if (end == start || errno == ERANGE || bytes < 0) return std::string();
  char size[20] = {};
  if (!StrFormatByteSize64A(bytes, size, sizeof size)) return std::string();
  return size;
}

long long LocalFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::string DataFilePath(const StoreSession& session, const std::string& fileName) {
  if (!IsSafeFileName(fileName)) return std::string();
  return JoinPath(VendorFolder(session.downloadFolder, session.vendorId), fileName);
}

bool WriteDownloadRecord(const DownloadTarget& target) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  DownloadRecord record = {target.title, target.productId, target.fileName, local ? AsctimeText(*local) : "",
                           target.version};
  const std::string text = RecordFileText(record);
  FileHandle file(CreateFileA(RecordPath(target.dataPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

void ShowFileStatus(StoreSession& session) {
  const HWND window = session.mainWindow;
  SelectedProduct& selected = session.selected;
  if (selected.multiFile && SelectorItem(window) == 0) {
    SetText(window, IDC_FILE_STATUS, "File Status: Select a File...");
    ShowFileStatusControl(session);
    return;
  }
  const std::string dataPath = DataFilePath(session, selected.fileName);
  session.dataFilePath = dataPath;
  if (selected.multiFile) {
    for (const FileEntry& file : selected.productFiles) {
      if (file.name != selected.fileName) continue;
      selected.fileSizeText = SizeText(file.size);
      selected.fileSize = file.size;
      break;
    }
  }

  // A name that would leave the folder names no file of ours.
  const bool dataExists = !dataPath.empty() && LocalFileSize(dataPath) >= 0;
  std::string recordText;
  const bool recordOpened = !dataPath.empty() && ReadSmallFile(RecordPath(dataPath), recordText);
  session.fallbackPath.clear();
  std::string text;
  if (recordOpened || dataExists) {
    const RecordLines lines = ReadRecordLines(recordText);
    // The line holds a title from the store: only a name that stays in the
    // folder is ever opened.
    if (IsSafeFileName(lines.lines[0]))
      session.fallbackPath = JoinPath(VendorFolder(session.downloadFolder, session.vendorId), lines.lines[0]);
    text = DownloadedStatusText(lines, selected.multiFile, selected.version);
    EnableControls(window, {IDC_OPEN_DOWNLOADED_FILE}, true);
  } else {
    text = NotDownloadedStatusText(selected.fileName, selected.multiFile, selected.fileSizeText, selected.version);
    EnableControls(window, {IDC_OPEN_DOWNLOADED_FILE}, false);
  }
  SetText(window, selected.multiFile ? IDC_FILE_SELECTOR_STATUS : IDC_FILE_STATUS, text);
  ShowFileStatusControl(session);
  if (session.listRowNow != session.shownListItem) SetText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Progress");
}

void OnFileSelected(StoreSession& session) {
  const HWND window = session.mainWindow;
  if (SelectorItem(window) < 1) {
    session.chosenFileName.clear();
    SetText(window, IDC_FILE_SELECTOR_STATUS, "File Status: Select a File...");
    SetText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Progress");
    EnableControls(window, {IDC_OPEN_DOWNLOADED_FILE, IDC_DOWNLOAD_FILE, IDC_CANCEL_DOWNLOAD}, false);
    ShowFileStatusControl(session);
    return;
  }
  session.selected.fileName = SelectorText(window);
  if (session.selected.fileName == session.chosenFileName) return;
  session.chosenFileName = session.selected.fileName;
  EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  SetText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Progress");
  ShowFileStatus(session);
}

void OpenFileFolder(StoreSession& session) {
  if (!ShellOpen(session.mainWindow, VendorFolder(session.downloadFolder, session.vendorId)))
    ShellOpen(session.mainWindow, session.downloadFolder);
}

void OpenDownloadedFile(StoreSession& session) {
  const std::string dataPath = DataFilePath(session, session.selected.fileName);
  if (!dataPath.empty() && LocalFileSize(dataPath) > 0) {
    ShellOpen(session.mainWindow, dataPath);
  } else if (!session.fallbackPath.empty() && LocalFileSize(session.fallbackPath) > 0) {
    ShellOpen(session.mainWindow, session.fallbackPath);
  } else {
    AppMessageBox(nullptr, session.mainWindow,
                  "There was an error locating the product download. Please re-download the software.", "",
                  MB_ICONEXCLAMATION);
  }
}
