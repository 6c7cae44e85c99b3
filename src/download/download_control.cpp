#include "download/download_control.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "app/main_window.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "download/download_engine.h"
#include "download/download_status.h"
#include "download/file_link.h"
#include "download/file_link_rules.h"
#include "download/file_records.h"
#include "download/product_panel.h"
#include "net/store_address.h"
#include "resource.h"
#include "ui/app_message_box.h"

namespace {

const UINT kPollMilliseconds = 500;
// How long quitting waits for the worker to let go of the partial file.
const DWORD kQuitWaitMilliseconds = 3000;

void SetText(HWND window, int id, const std::string& text) { SetDlgItemTextA(window, id, text.c_str()); }

void Message(const StoreSession& session, const std::string& text, const std::string& caption, UINT style) {
  AppMessageBox(nullptr, session.mainWindow, text, caption, style);
}

// The controls that choose what is downloaded, and where, stay still while
// it runs (a new download folder would also end the program under it).
void EnableChoosing(HWND window, bool enable) {
  EnableControls(window, {IDC_PRODUCT_LIST, IDC_CATEGORY_FILTER, IDC_FILE_SELECTOR, IDC_SELECT_FOLDER}, enable);
}

void SetProgress(HWND window, int position) {
  SendDlgItemMessageA(window, IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

std::int64_t ExpectedSize(const std::string& fileSize) {
  const long long size = std::strtoll(fileSize.c_str(), nullptr, 10);
  return size > 0 ? size : 0;
}

// The customer asked for this download: take what it is for from the panel.
bool TakeTarget(StoreSession& session) {
  const SelectedProduct& selected = session.selected;
  const std::string dataPath = DataFilePath(session, selected.fileName);
  if (dataPath.empty()) {
    Message(session,
            "The file name \"" + selected.fileName +
                "\" sent by the store cannot be used: it would not be saved in the download folder. "
                "Please contact support.",
            "", MB_ICONEXCLAMATION);
    return false;
  }
  // Its record file ("name.cfg") beside it must fit the path limit too.
  if (RecordPath(dataPath).size() > kMaxLocalPath) {
    Message(session,
            "The file cannot be saved: its path in the download folder is longer than 255 characters. "
            "Please choose a shorter download folder.",
            "", MB_ICONEXCLAMATION);
    return false;
  }
  DownloadTarget& target = session.downloadTarget;
  target.productId = selected.productId;
  target.title = selected.title;
  target.fileName = selected.fileName;
  target.version = selected.version;
  target.fileSize = selected.fileSize;
  target.fileSizeText = selected.fileSizeText;
  target.multiFile = selected.multiFile;
  target.postProcess = selected.postProcess;
  target.orderNumber = selected.orderNumber;
  target.serialNumber = selected.serialNumber;
  target.dataPath = dataPath;
  return true;
}

void StopPolling(StoreSession& session) {
  KillTimer(session.mainWindow, IDT_DOWNLOAD_POLL);
  session.downloadInHand = false;
}

// After a download's end: when a refresh redrew the panel meanwhile, the
// panel of what is selected now replaces what the end enabled.
void ShowPanelAfterRefresh(StoreSession& session) {
  if (!session.panelRedrawnDuringDownload) return;
  session.panelRedrawnDuringDownload = false;
  session.shownListItem = -1;
  ShowProductPanel(session);
}

void ShowFailed(StoreSession& session) {
  const HWND window = session.mainWindow;
  EnableChoosing(window, true);
  EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  EnableControls(window, {IDC_CANCEL_DOWNLOAD}, false);
  ShowFileStatus(session);
  ShowPanelAfterRefresh(session);
}

void ShowProgress(StoreSession& session, const StatusFields& status) {
  const HWND window = session.mainWindow;
  SetProgress(window, status.percent);
  const std::string done = SizeText(std::to_string(ProgressBytes(status.totalText, status.percent)));
  SetText(window, IDC_DOWNLOAD_PROGRESS_TEXT,
          "Remaining: " + status.timeLeft + " (" + done + " of " + session.downloadTarget.fileSizeText + ") " +
              status.speed);
  session.completionSeen = false;
}

void OnFinished(StoreSession& session) {
  const HWND window = session.mainWindow;
  StopPolling(session);
  SetProgress(window, 0);
  EnableControls(window, {IDC_DOWNLOAD_FILE, IDC_CANCEL_DOWNLOAD, IDC_DOWNLOAD_PROGRESS}, false);
  EnableControls(window, {IDC_OPEN_FILE_FOLDER}, true);
  ShowFileStatus(session);
  ShellOpen(window, session.downloadTarget.dataPath);
  EnableChoosing(window, true);
  ShowPanelAfterRefresh(session);
}

void OnCanceled(StoreSession& session) {
  const HWND window = session.mainWindow;
  StopPolling(session);
  SetText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Canceled");
  SetProgress(window, 0);
  EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  EnableControls(window, {IDC_CANCEL_DOWNLOAD, IDC_OPEN_FILE_FOLDER}, false);
  if (LocalFileSize(session.downloadTarget.dataPath) >= 0) DeleteFileA(session.downloadTarget.dataPath.c_str());
  ShowFileStatus(session);
  EnableChoosing(window, true);
  ShowPanelAfterRefresh(session);
}

void OnCompleted(StoreSession& session) {
  SetProgress(session.mainWindow, 100);
  SetText(session.mainWindow, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Completed");
  WriteDownloadRecord(session.downloadTarget);
  session.completionSeen = true;
  session.downloadAttempt = 0;
}

}  // namespace

void BeginDownload(StoreSession& session) {
  const HWND window = session.mainWindow;
  const bool retry = session.downloadAttempt != 0;
  // One download at a time: the one in hand keeps its target.
  if (!retry && session.downloadInHand) return;
  if (!retry) {
    session.downloadCanceled = false;
    session.panelRedrawnDuringDownload = false;
  }
  // A retry goes on with the file the customer asked for.
  if (!retry && !TakeTarget(session)) return;
  const DownloadTarget& target = session.downloadTarget;

  if (target.postProcess == "1" &&
      VendorPostProcess(session, target.orderNumber, target.productId, target.serialNumber) !=
          kPostProcessConfirmed) {
    Message(session,
            "You are about to start the download but there was a potential error during communications to the "
            "server.If you have problems running your application, please contact support.\r\n\r\nThe download "
            "will now continue as normal...",
            "Important Information", MB_ICONEXCLAMATION);
  }

  const std::string purchaseFolder = session.downloadFolder + "\\KestrumPurchase";
  CreateDirectoryA(purchaseFolder.c_str(), nullptr);
  const std::string vendorFolder = VendorFolder(session.downloadFolder, session.vendorId);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  const std::string localFolder = vendorFolder + "\\";

  if (!retry && LocalFileSize(target.dataPath) >= 0 &&
      AppMessageBox(nullptr, window,
                    "The selected file already exists. Do you wish to delete the existing file and re-download?",
                    "File Already Exists", MB_YESNO) != IDYES)
    return;

  if (!retry) {
    const int item = static_cast<int>(SendDlgItemMessageA(window, IDC_FILE_SELECTOR, CB_GETCURSEL, 0, 0));
    RequestFileLink(session, FileLinkKey(target.productId, target.multiFile, item));
  }
  std::string fileId;
  if (!FileIdOfLink(session.fileLinkReply, fileId)) {
    Message(session,
            "There was an error initializing the download. Please try again shortly or contact support if you keep "
            "getting this error.",
            "", MB_ICONEXCLAMATION);
    if (retry) ShowFailed(session);
    return;
  }

  const std::string sizeLine = "\r\nFile Size: " + target.fileSizeText;
  if (target.multiFile)
    SetText(window, IDC_FILE_SELECTOR_STATUS, target.fileName + sizeLine);
  else
    SetText(window, IDC_FILE_STATUS, "File: " + target.fileName + sizeLine);
  ShowFileStatusControl(session);

  const StoreAddresses& servers = CurrentStoreAddresses();
  const std::string address = FileAddress(retry ? servers.filesSecondary : servers.filesPrimary, fileId);

  const HWND progress = GetDlgItem(window, IDC_DOWNLOAD_PROGRESS);
  EnableWindow(progress, TRUE);
  SendMessageA(progress, PBM_SETRANGE32, 0, 100);
  SendMessageA(progress, PBM_SETSTEP, 1, 0);
  SendMessageA(progress, PBM_SETPOS, 0, 0);
  EnableControls(window, {IDC_CANCEL_DOWNLOAD}, true);
  EnableControls(window, {IDC_DOWNLOAD_FILE, IDC_OPEN_DOWNLOADED_FILE}, false);
  EnableChoosing(window, false);

  const int started = StartDownload(session.storeReady, localFolder, address, target.fileName,
                                    ExpectedSize(target.fileSize), retry ? StartMode::kResume : StartMode::kFresh);
  if (started != kStarted) {
    // The first attempt's partial file is not the file.
    if (retry) DeleteFileA(target.dataPath.c_str());
    Message(session, "Error downloading file. Please contact support if you keep getting this message.", "",
            MB_ICONEXCLAMATION);
    ShowFailed(session);
    return;
  }
  // The old record goes only now that the new download is under way.
  const std::string recordPath = RecordPath(target.dataPath);
  if (LocalFileSize(recordPath) > 0) DeleteFileA(recordPath.c_str());
  session.completionSeen = false;
  session.downloadInHand = true;
  SetTimer(window, IDT_DOWNLOAD_POLL, kPollMilliseconds, nullptr);
}

void HoldPanelForDownload(StoreSession& session) {
  if (!session.downloadInHand) return;
  session.panelRedrawnDuringDownload = true;
  const HWND window = session.mainWindow;
  EnableControls(window, {IDC_CANCEL_DOWNLOAD, IDC_DOWNLOAD_PROGRESS, IDC_DOWNLOAD_PROGRESS_TEXT}, true);
  EnableControls(window, {IDC_DOWNLOAD_FILE, IDC_OPEN_DOWNLOADED_FILE}, false);
  EnableChoosing(window, false);
}

void CancelDownloadByCustomer(StoreSession& session) {
  session.downloadCanceled = true;
  CancelDownload();
}

void PollDownload(StoreSession& session) {
  std::string text;
  const bool running = ReadDownloadStatus(text);
  const StatusFields status = ReadStatus(text);
  if (status.isError) {
    // The worker publishes its error just before it ends; a retry waits for that.
    if (running) return;
    if (session.downloadCanceled) {
      OnCanceled(session);
      return;
    }
    StopPolling(session);
    if (session.downloadAttempt == 0) {
      session.downloadAttempt = 1;
      BeginDownload(session);
      return;
    }
    session.downloadAttempt = 2;
    // What is left is not the file; kept, it would show as downloaded.
    DeleteFileA(session.downloadTarget.dataPath.c_str());
    Message(session, "Error downloading file. Please try again soon or contact support if you keep getting this error.",
            "", MB_ICONEXCLAMATION);
    ShowFailed(session);
    return;
  }
  if (running) {
    if (status.state == kStateDownloading) ShowProgress(session, status);
    return;
  }
  if (session.completionSeen)
    OnFinished(session);
  else if (status.state == kStateCanceled)
    OnCanceled(session);
  else if (status.state == kStateCompleted)
    OnCompleted(session);
}

bool ConfirmQuitDuringDownload(StoreSession& session) {
  if (!TheDownloadJob().running) return true;
  if (AppMessageBox(nullptr, session.mainWindow,
                    "A download is in progress. Do you want to cancel it and quit? The part already downloaded "
                    "will be removed.",
                    "Download in Progress", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  EndDownloadForQuit(session);
  return true;
}

void EndDownloadForQuit(StoreSession& session) {
  if (!TheDownloadJob().running && !session.downloadInHand) return;
  CancelDownload();
  StopPolling(session);
  WaitForDownloadWorker(kQuitWaitMilliseconds);
  // It may have ended whole meanwhile (while a question was open, say): that
  // file stays, with its record.
  std::string text;
  ReadDownloadStatus(text);
  if (session.completionSeen || ReadStatus(text).state == kStateCompleted) {
    if (!session.completionSeen) WriteDownloadRecord(session.downloadTarget);
    return;
  }
  // The worker opens the file with delete sharing, so this works even while
  // a stuck read still holds it.
  DeleteFileA(session.downloadTarget.dataPath.c_str());
}
