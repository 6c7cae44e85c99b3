// Downloaded files: the record file beside each downloaded
// file, the file status of the panel, the file selector and the two file
// buttons.
#pragma once

#include <windows.h>

#include <string>

#include "base/size_text.h"
#include "catalog/catalog_state.h"
#include "download/download_files.h"
#include "download/download_state.h"
#include "net/vendor_state.h"
#include "product/product_page_state.h"

// What the place of a data file's record file ("name.cfg") holds: nothing
// (or an empty file), a record, or a file that is no record (another
// product's file of that name), which is never deleted or overwritten.
enum class RecordPlace { kFree, kRecord, kOtherFile };
RecordPlace ReadRecordPlace(const std::string& recordPath);

// Writes the record file of a completed download; false when it cannot be
// written or its place holds another file (nothing is reported: the panel
// then goes by the data file).
bool WriteDownloadRecord(const DownloadTarget& target);

// Fills the file status of an owned product from its downloaded file and
// its record file, and enables Open Downloaded File when there is one. For
// a product with several files it first takes the chosen file's size into
// page.selected. The progress text reads "Download Progress" again when the
// panel's row (page.listRowNow) is not the one shown (catalog.shownListItem).
void ShowFileStatus(HWND window, const VendorState& vendor, DownloadState& downloads, ProductPageState& page,
                    const CatalogState& catalog);

// The file part of an owned product's panel: a new list of files has nothing chosen yet,
// and a single file shows its status from the download folder. The main window calls it
// once the panel has been filled for an owned product.
void ShowOwnedProductFiles(HWND window, const VendorState& vendor, DownloadState& downloads,
                           const ProductPageState& page, const CatalogState& catalog);

// The file selector's CBN_SELCHANGE.
void OnFileSelected(HWND window, const VendorState& vendor, DownloadState& downloads, ProductPageState& page,
                    const CatalogState& catalog);

// Opens the vendor folder, or the download folder when that fails.
void OpenFileFolder(HWND window, const VendorState& vendor, const DownloadState& downloads);

// Opens the downloaded file, else the fallback file, else says it is missing.
void OpenDownloadedFile(HWND window, const VendorState& vendor, const DownloadState& downloads,
                        const SelectedProduct& selected);

// The data file fileName in the vendor folder of downloadFolder; empty when
// its name would leave that folder.
std::string DataFilePath(const std::string& downloadFolder, const std::string& vendorId,
                         const std::string& fileName);

// The size of a file, or -1 when there is none.
long long LocalFileSize(const std::string& path);
