// Download File, Cancel and the 500 ms timer that follows the download
// engine from the main window.
#pragma once

#include <windows.h>

#include "account/account_state.h"
#include "base/app_window.h"
#include "catalog/catalog_state.h"
#include "download/download_state.h"
#include "net/vendor_state.h"
#include "product/product_page_state.h"

// A download that ends after a store refresh redrew the panel (see
// HoldPanelForDownload) leaves the panel to the product now selected. The
// panel is not drawn here: BeginDownload and PollDownload return true when
// it must be shown again, and the caller then sets catalog.shownListItem to
// -1 and shows the panel, as the last thing it does for that call.

// Starts a download of the file shown in the panel: on the primary file
// server when downloadAttempt is 0, else on the secondary one, resuming the
// partial file. True when the panel must be shown again (see above).
[[nodiscard]] bool BeginDownload(const AppWindow& app, const VendorState& vendor, AccountState& account,
                                 ProductPageState& page, const CatalogState& catalog,
                                 DownloadState& downloads);

// After a store refresh has redrawn the panel: a download still in hand
// keeps its Cancel, and what would choose another one stays still.
void HoldPanelForDownload(HWND window, DownloadState& downloads);

// Cancel (1126): the download ends as cancelled, even when what ends it is a
// failure (a server that had not answered yet), never with the retry. The
// end itself is seen by PollDownload.
void CancelDownloadByCustomer(DownloadState& downloads);

// Timer IDT_DOWNLOAD_POLL: progress, the retry, completion and Cancel. True
// when the panel must be shown again (see above).
[[nodiscard]] bool PollDownload(const AppWindow& app, const VendorState& vendor, AccountState& account,
                                ProductPageState& page, const CatalogState& catalog,
                                DownloadState& downloads);

// Quitting: true when nothing is being downloaded, or the customer agreed
// to cancel the download (its partial file is then removed).
bool ConfirmQuitDuringDownload(HWND window, DownloadState& downloads);

// Logout, the same question: true when nothing is being downloaded, or the
// customer agreed to cancel the download (its partial file is then removed
// and the controls are freed).
bool ConfirmLogoutDuringDownload(HWND window, DownloadState& downloads);

// The progress text and bar as before any download, as after Logout.
void ShowNoDownloadProgress(HWND window);

// The program is ending: a download still in hand is cancelled and its partial
// file removed; one that ended whole keeps its file and gets its record.
void EndDownloadForQuit(HWND window, DownloadState& downloads);
