// The file link request, which hands out the file id of a purchase, and the
// vendor's post-processing request before a download.
#pragma once

#include <windows.h>

#include <string>

#include "account/account_state.h"
#include "base/app_window.h"
#include "download/download_state.h"
#include "net/vendor_state.h"

// Results of RequestFileLink besides the reply's length.
enum FileLinkResult { kFileLinkFailed = 0, kFileLinkRefused = -1, kFileLinkNoLogin = -2 };

// Asks the store for the file link of key (a product id, or product id ":"
// file index) and keeps the reply's first 99 characters in fileLinkReply.
// Without a usable login it first runs the Login dialog (no owner window).
// The reply's length; kFileLinkRefused for a key of 3 characters or fewer
// or a store that is not ready; kFileLinkNoLogin when the Login dialog did
// not bring a usable login; kFileLinkFailed when the exchange failed.
int RequestFileLink(const AppWindow& app, const VendorState& vendor, AccountState& account,
                    DownloadState& downloads, const std::string& key);

// Results of VendorPostProcess.
enum PostProcessResult {
  kPostProcessConfirmed = 1,
  kPostProcessNotConfirmed = 0,  // also: store not ready
  kPostProcessNoLogin = -1,
  kPostProcessNoOrder = -2,
  kPostProcessNoProduct = -3,
};

// Tells the vendor's script that the customer is about to download.
int VendorPostProcess(const VendorState& vendor, const AccountState& account, const std::string& orderNumber,
                      const std::string& productId, const std::string& serialNumber);
