/*
 * Drives one download at a time from the main window. BeginDownload copies the selected panel file
 * into downloads.downloadTarget, fetches its file link, sets up the progress controls and starts
 * the engine's worker with a repeating timer. PollDownload then reads the engine's status on each
 * tick and either shows progress, records completion, retries once on the secondary server, or
 * ends the download as failed or cancelled. The DownloadState fields downloadAttempt,
 * downloadInHand, completionSeen, downloadCanceled and panelRedrawnDuringDownload carry the state
 * between these calls. Quit and logout go through AskToEndDownload and EndDownloadForQuit.
 */
#include "download/download_control.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/shell.h"
#include "download/download_engine.h"
#include "download/download_status.h"
#include "download/file_link.h"
#include "download/file_link_rules.h"
#include "download/file_records.h"
#include "net/store_address.h"
#include "product/product_panel.h"
#include "resource.h"

namespace {

const UINT kPollMilliseconds = 500;
// How long quitting waits for the worker to let go of the partial file.
const DWORD kQuitWaitMilliseconds = 3000;

void Message(HWND window, const std::string& text, const std::string& caption, UINT style) {
  AppMessageBox(nullptr, window, text, caption, style);
}

// The controls that choose what is downloaded, and where, stay still while
// it runs (a new download folder would also end the program under it).
void EnableChoosing(HWND window, bool enable) {
  EnableControls(window, {IDC_PRODUCT_LIST, IDC_CATEGORY_FILTER, IDC_FILE_SELECTOR, IDC_SELECT_FOLDER},
                 enable);
}

void SetProgress(HWND window, int position) {
  SendDlgItemMessageA(window, IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// strtoll reads leading decimal digits, so "1048576" gives 1048576. Empty, non-numeric or negative
// text gives 0.
std::int64_t ExpectedSize(const std::string& fileSize) {
  const long long size = std::strtoll(fileSize.c_str(), nullptr, 10);
  return size > 0 ? size : 0;
}

// What a download's end works on: the window, the panel it updates and the
// download itself.
struct DownloadView {
  HWND window;
  const VendorState& vendor;
  ProductPageState& page;
  const CatalogState& catalog;
  DownloadState& downloads;
};

void ShowFileStatusOf(const DownloadView& view) {
  ShowFileStatus(view.window, view.vendor, view.downloads, view.page, view.catalog);
}

// The customer asked for this download: take what it is for from the panel.
bool TakeTarget(HWND window, const VendorState& vendor, const SelectedProduct& selected,
                DownloadState& downloads) {
  // An empty path is DataFilePath refusing the name; the message tells the customer it would fall
  // outside the download folder.
  const std::string dataPath = DataFilePath(downloads.downloadFolder, vendor.vendorId, selected.fileName);
  if (dataPath.empty()) {
    Message(window,
            "The file name \"" + selected.fileName +
                "\" sent by the store cannot be used: it would not be saved in the download folder. "
                "Please contact support.",
            "", MB_ICONEXCLAMATION);
    return false;
  }
  // Its record file ("name.cfg") beside it must fit the path limit too.
  if (RecordPath(dataPath).size() > kMaxLocalPath) {
    Message(window,
            "The file cannot be saved: its path in the download folder is longer than 255 characters. "
            "Please choose a shorter download folder.",
            "", MB_ICONEXCLAMATION);
    return false;
  }
  // Another product's file where the record goes is never deleted or
  // overwritten as the old record.
  if (ReadRecordPlace(RecordPath(dataPath)) == RecordPlace::kOtherFile) {
    Message(
        window,
        "The file \"" + selected.fileName +
            "\" cannot be downloaded: the download folder holds a file named \"" + selected.fileName +
            ".cfg\" that is not its download record, and it would be replaced. Please move or rename that "
            "file and try again.",
        "", MB_ICONEXCLAMATION);
    return false;
  }
  // The panel's selection is copied so that a retry, the record and the cancel cleanup still refer
  // to this file after the customer selects another product.
  DownloadTarget& target = downloads.downloadTarget;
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

void StopPolling(HWND window, DownloadState& downloads) {
  // Clearing downloadInHand lets BeginDownload accept a new download and makes
  // HoldPanelForDownload do nothing.
  KillTimer(window, IDT_DOWNLOAD_POLL);
  downloads.downloadInHand = false;
}

// After a download's end: when a refresh redrew the panel meanwhile, the
// panel of what is selected now replaces what the end enabled (the caller
// shows it).
bool PanelMustBeShownAgain(DownloadState& downloads) {
  // The flag is consumed here, so each download end asks the caller to redraw the panel at most
  // once.
  if (!downloads.panelRedrawnDuringDownload) return false;
  downloads.panelRedrawnDuringDownload = false;
  return true;
}

// Gives back Download File and the choosing controls but not Cancel. The progress bar and its text
// are left as the failure left them.
[[nodiscard]] bool ShowFailed(const DownloadView& view) {
  const HWND window = view.window;
  EnableChoosing(window, true);
  EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  EnableControls(window, {IDC_CANCEL_DOWNLOAD}, false);
  ShowFileStatusOf(view);
  return PanelMustBeShownAgain(view.downloads);
}

void ShowProgress(HWND window, DownloadState& downloads, const StatusFields& status) {
  SetProgress(window, status.percent);
  // The bytes shown are derived from the status's total text and percent. This keeps the text
  // consistent with the bar rather than with the worker's exact byte count.
  const std::string done = SizeText(std::to_string(ProgressBytes(status.totalText, status.percent)));
  SetControlText(window, IDC_DOWNLOAD_PROGRESS_TEXT,
                 "Remaining: " + status.timeLeft + " (" + done + " of " +
                     downloads.downloadTarget.fileSizeText + ") " + status.speed);
  // The worker is still downloading, so no completion has been seen yet.
  downloads.completionSeen = false;
}

[[nodiscard]] bool OnFinished(const DownloadView& view) {
  const HWND window = view.window;
  StopPolling(window, view.downloads);
  SetProgress(window, 0);
  EnableControls(window, {IDC_DOWNLOAD_FILE, IDC_CANCEL_DOWNLOAD, IDC_DOWNLOAD_PROGRESS}, false);
  EnableControls(window, {IDC_OPEN_FILE_FOLDER}, true);
  ShowFileStatusOf(view);
  // Opens the finished file through the shell.
  ShellOpen(window, view.downloads.downloadTarget.dataPath);
  EnableChoosing(window, true);
  return PanelMustBeShownAgain(view.downloads);
}

[[nodiscard]] bool OnCanceled(const DownloadView& view) {
  const HWND window = view.window;
  DownloadState& downloads = view.downloads;
  StopPolling(window, downloads);
  SetControlText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Canceled");
  SetProgress(window, 0);
  EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  EnableControls(window, {IDC_CANCEL_DOWNLOAD, IDC_OPEN_FILE_FOLDER}, false);
  // A size of 0 or more means the partial file exists, so only an existing file is deleted.
  if (LocalFileSize(downloads.downloadTarget.dataPath) >= 0)
    DeleteFileA(downloads.downloadTarget.dataPath.c_str());
  ShowFileStatusOf(view);
  EnableChoosing(window, true);
  return PanelMustBeShownAgain(downloads);
}

void OnCompleted(HWND window, DownloadState& downloads) {
  SetProgress(window, 100);
  SetControlText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Completed");
  WriteDownloadRecord(downloads.downloadTarget);
  downloads.completionSeen = true;
  // Resetting the attempt makes the next download start fresh on the primary server.
  downloads.downloadAttempt = 0;
}

}  // namespace

bool BeginDownload(const AppWindow& app, const VendorState& vendor, AccountState& account,
                   ProductPageState& page, const CatalogState& catalog, DownloadState& downloads) {
  const HWND window = app.mainWindow;
  const DownloadView view{window, vendor, page, catalog, downloads};
  // downloadAttempt is set to 1 by PollDownload before it calls this for the retry. A customer's
  // click comes with 0.
  const bool retry = downloads.downloadAttempt != 0;
  // One download at a time: the one in hand keeps its target.
  if (!retry && downloads.downloadInHand) return false;
  if (!retry) {
    downloads.downloadCanceled = false;
    downloads.panelRedrawnDuringDownload = false;
  }
  // A retry goes on with the file the customer asked for.
  if (!retry && !TakeTarget(window, vendor, page.selected, downloads)) return false;
  const DownloadTarget& target = downloads.downloadTarget;

  // A failed post-process only warns the customer; the download goes on either way.
  if (target.postProcess == "1" && VendorPostProcess(vendor, account, target.orderNumber, target.productId,
                                                     target.serialNumber) != kPostProcessConfirmed) {
    Message(
        window,
        "You are about to start the download but there was a potential error during communications to the "
        "server.If you have problems running your application, please contact support.\r\n\r\nThe download "
        "will now continue as normal...",
        "Important Information", MB_ICONEXCLAMATION);
  }

  // CreateDirectoryA results are not checked, so folders that already exist are fine.
  const std::string purchaseFolder = downloads.downloadFolder + "\\KestrumPurchase";
  CreateDirectoryA(purchaseFolder.c_str(), nullptr);
  const std::string vendorFolder = VendorFolder(downloads.downloadFolder, vendor.vendorId);
  CreateDirectoryA(vendorFolder.c_str(), nullptr);
  const std::string localFolder = vendorFolder + "\\";

  // The question is asked only on the first attempt: on a retry the existing file is the partial
  // one being resumed.
  if (!retry && LocalFileSize(target.dataPath) >= 0 &&
      AppMessageBox(
          nullptr, window,
          "The selected file already exists. Do you wish to delete the existing file and re-download?",
          "File Already Exists", MB_YESNO) != IDYES)
    return false;

  if (!retry) {
    // The combo's current index picks the part for multi-file products; CB_GETCURSEL gives -1 when
    // nothing is selected.
    const int item = static_cast<int>(SendDlgItemMessageA(window, IDC_FILE_SELECTOR, CB_GETCURSEL, 0, 0));
    // A retry skips this and reuses the link reply the first attempt stored in
    // downloads.fileLinkReply.
    RequestFileLink(app, vendor, account, downloads, FileLinkKey(target.productId, target.multiFile, item));
  }
  std::string fileId;
  if (!FileIdOfLink(downloads.fileLinkReply, fileId)) {
    Message(window,
            "There was an error initializing the download. Please try again shortly or contact support if "
            "you keep "
            "getting this error.",
            "", MB_ICONEXCLAMATION);
    // Only a retry has controls disabled by its first attempt, so only a retry needs ShowFailed to
    // give them back.
    if (retry) return ShowFailed(view);
    return false;
  }

  const std::string sizeLine = "\r\nFile Size: " + target.fileSizeText;
  if (target.multiFile)
    SetControlText(window, IDC_FILE_SELECTOR_STATUS, target.fileName + sizeLine);
  else
    SetControlText(window, IDC_FILE_STATUS, "File: " + target.fileName + sizeLine);
  ShowFileStatusControl(window, page.selected);

  const StoreAddresses& servers = CurrentStoreAddresses();
  // The first attempt uses the primary file server and the retry uses the secondary.
  const std::string address = FileAddress(retry ? servers.filesSecondary : servers.filesPrimary, fileId);

  const HWND progress = GetDlgItem(window, IDC_DOWNLOAD_PROGRESS);
  EnableWindow(progress, TRUE);
  SendMessageA(progress, PBM_SETRANGE32, 0, 100);
  SendMessageA(progress, PBM_SETSTEP, 1, 0);
  SendMessageA(progress, PBM_SETPOS, 0, 0);
  EnableControls(window, {IDC_CANCEL_DOWNLOAD}, true);
  EnableControls(window, {IDC_DOWNLOAD_FILE, IDC_OPEN_DOWNLOADED_FILE}, false);
  EnableChoosing(window, false);

  // kResume keeps the partial file for the worker to continue; kFresh has the engine delete any
  // file of that name first.
  const int started =
      StartDownload(vendor.storeReady, localFolder, address, target.fileName, ExpectedSize(target.fileSize),
                    retry ? StartMode::kResume : StartMode::kFresh);
  if (started != kStarted) {
    // The first attempt's partial file is not the file.
    if (retry) DeleteFileA(target.dataPath.c_str());
    Message(window, "Error downloading file. Please contact support if you keep getting this message.", "",
            MB_ICONEXCLAMATION);
    return ShowFailed(view);
  }
  // The old record goes only now that the new download is under way.
  const std::string recordPath = RecordPath(target.dataPath);
  // Only this file's own record is deleted; a foreign file at that path was refused in TakeTarget.
  if (ReadRecordPlace(recordPath) == RecordPlace::kRecord) DeleteFileA(recordPath.c_str());
  downloads.completionSeen = false;
  downloads.downloadInHand = true;
  SetTimer(window, IDT_DOWNLOAD_POLL, kPollMilliseconds, nullptr);
  // A successful start returns false: the panel is not redrawn until a download ends.
  return false;
}

void HoldPanelForDownload(HWND window, DownloadState& downloads) {
  if (!downloads.downloadInHand) return;
  // Marks the download so that its end handlers return true and the caller shows the panel of the
  // product now selected.
  downloads.panelRedrawnDuringDownload = true;
  EnableControls(window, {IDC_CANCEL_DOWNLOAD, IDC_DOWNLOAD_PROGRESS, IDC_DOWNLOAD_PROGRESS_TEXT}, true);
  EnableControls(window, {IDC_DOWNLOAD_FILE, IDC_OPEN_DOWNLOADED_FILE}, false);
  EnableChoosing(window, false);
}

void CancelDownloadByCustomer(DownloadState& downloads) {
  // The flag is set before cancelling so that PollDownload treats the worker's resulting error as
  // a cancel (see 291), not as a cause for a retry.
  downloads.downloadCanceled = true;
  CancelDownload();
}

bool PollDownload(const AppWindow& app, const VendorState& vendor, AccountState& account,
                  ProductPageState& page, const CatalogState& catalog, DownloadState& downloads) {
  const HWND window = app.mainWindow;
  const DownloadView view{window, vendor, page, catalog, downloads};
  std::string text;
  // ReadDownloadStatus reads the running flag before the text, so a status that says the worker
  // has stopped is its last one.
  const bool running = ReadDownloadStatus(text);
  const StatusFields status = ReadStatus(text);
  if (status.isError) {
    // The worker publishes its error just before it ends; a retry waits for that.
    if (running) return false;
    if (downloads.downloadCanceled) return OnCanceled(view);
    StopPolling(window, downloads);
    // First failure: attempt becomes 1 and BeginDownload restarts on the secondary server,
    // resuming the partial file. Its return value decides whether the panel is redrawn.
    if (downloads.downloadAttempt == 0) {
      downloads.downloadAttempt = 1;
      return BeginDownload(app, vendor, account, page, catalog, downloads);
    }
    // The second failure leaves the attempt at 2 and ends the download as failed.
    downloads.downloadAttempt = 2;
    // What is left is not the file; kept, it would show as downloaded.
    DeleteFileA(downloads.downloadTarget.dataPath.c_str());
    Message(
        window,
        "Error downloading file. Please try again soon or contact support if you keep getting this error.",
        "", MB_ICONEXCLAMATION);
    return ShowFailed(view);
  }
  if (running) {
    // Statuses other than downloading, such as pending, leave the display as it was while the
    // worker runs.
    if (status.state == kStateDownloading) ShowProgress(window, downloads, status);
    return false;
  }
  // Completion takes two ticks. The first tick after the worker ends shows 100% and "Download
  // Completed" and writes the record (312). The next tick, 500 ms later, sees completionSeen,
  // stops the timer and opens the file.
  if (downloads.completionSeen) return OnFinished(view);
  // A cancel that ends without an error status arrives here.
  if (status.state == kStateCanceled) return OnCanceled(view);
  if (status.state == kStateCompleted) OnCompleted(window, downloads);
  return false;
}

namespace {

// Asks whether the running download may end for what the customer asked
// (quit, log out); on Yes it ends, its partial file removed.
bool AskToEndDownload(HWND window, DownloadState& downloads, const char* action) {
  // With no worker running, the action goes ahead without a question.
  if (!TheDownloadJob().running) return true;
  if (AppMessageBox(nullptr, window,
                    std::string("A download is in progress. Do you want to cancel it and ") + action +
                        "? The part already downloaded will be removed.",
                    "Download in Progress", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  EndDownloadForQuit(window, downloads);
  return true;
}

}  // namespace

bool ConfirmQuitDuringDownload(HWND window, DownloadState& downloads) {
  return AskToEndDownload(window, downloads, "quit");
}

bool ConfirmLogoutDuringDownload(HWND window, DownloadState& downloads) {
  // Captured before asking, because ending the download clears the engine's running flag.
  const bool running = TheDownloadJob().running;
  if (!AskToEndDownload(window, downloads, "log out")) return false;
  if (running) {
    EnableControls(window, {IDC_CANCEL_DOWNLOAD, IDC_DOWNLOAD_FILE, IDC_OPEN_DOWNLOADED_FILE}, false);
    EnableChoosing(window, true);
    // Cleared because logout leaves no download whose end would need the panel redrawn.
    downloads.panelRedrawnDuringDownload = false;
  }
  return true;
}

void ShowNoDownloadProgress(HWND window) {
  SetControlText(window, IDC_DOWNLOAD_PROGRESS_TEXT, "Download Progress");
  SetProgress(window, 0);
}

void EndDownloadForQuit(HWND window, DownloadState& downloads) {
  // Nothing to do when no worker runs and no download is being polled.
  if (!TheDownloadJob().running && !downloads.downloadInHand) return;
  CancelDownload();
  StopPolling(window, downloads);
  // The wait's result is ignored; after 3 seconds the status below may still not be final.
  WaitForDownloadWorker(kQuitWaitMilliseconds);
  // It may have ended whole meanwhile (while a question was open, say): that
  // file stays, with its record.
  std::string text;
  ReadDownloadStatus(text);
  // completionSeen means OnCompleted already wrote the record. A completed status seen only now
  // means the file finished after the last poll, so its record is written here.
  if (downloads.completionSeen || ReadStatus(text).state == kStateCompleted) {
    if (!downloads.completionSeen) WriteDownloadRecord(downloads.downloadTarget);
    return;
  }
  // The worker opens the file with delete sharing, so this works even while
  // a stuck read still holds it.
  DeleteFileA(downloads.downloadTarget.dataPath.c_str());
}
