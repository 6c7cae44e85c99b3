// Download File, Cancel and the 500 ms timer that follows the download
// engine from the main window.
#pragma once

struct StoreSession;

// Starts a download of the file shown in the panel: on the primary file
// server when downloadAttempt is 0, else on the secondary one, resuming the
// partial file.
void BeginDownload(StoreSession& session);

// After a store refresh has redrawn the panel: a download still in hand
// keeps its Cancel, and what would choose another one stays still.
void HoldPanelForDownload(StoreSession& session);

// Cancel (1126): the download ends as cancelled, even when what ends it is a
// failure (a server that had not answered yet), never with the retry.
void CancelDownloadByCustomer(StoreSession& session);

// Timer IDT_DOWNLOAD_POLL: progress, the retry, completion and Cancel.
void PollDownload(StoreSession& session);

// Quitting: true when nothing is being downloaded, or the customer agreed
// to cancel the download (its partial file is then removed).
bool ConfirmQuitDuringDownload(StoreSession& session);

// The program is ending: a download still in hand is cancelled and its partial
// file removed; one that ended whole keeps its file and gets its record.
void EndDownloadForQuit(StoreSession& session);
