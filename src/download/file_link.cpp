/*
 * Sends the two store requests a download needs: the file-link request, whose reply is kept in the
 * download state, and the vendor's post-processing request, whose reply decides confirmation. Both
 * first require a ready store and a login with an email and password of the minimum lengths. Both
 * send the same four credentials built by Credentials, and both post through ExchangeWithStore
 * using the secure scheme.
 */
#include "download/file_link.h"

#include "account/login_dialog.h"
#include "account/purchase_records.h"
#include "download/file_link_rules.h"
#include "net/store_exchange.h"

namespace {

// Both the stored file-link reply and the text checked for post-processing are cut to 99
// characters.
const std::size_t kReplyLimit = 99;
const std::size_t kShortestKey = 4;

bool UsableLogin(const AccountState& account) {
  return account.customerEmail.size() >= kMinEmailLength &&
         account.customerPassword.size() >= kMinPasswordLength;
}

FileLinkCredentials Credentials(const VendorState& vendor, const AccountState& account) {
  return {vendor.vendorId, vendor.vendorPassword, account.customerEmail, account.customerPassword};
}

}  // namespace

int RequestFileLink(const AppWindow& app, const VendorState& vendor, AccountState& account,
                    DownloadState& downloads, const std::string& key) {
  // Cleared first, so a refused or failed request never leaves the previous reply behind for the
  // caller to read.
  downloads.fileLinkReply.clear();
  if (key.size() < kShortestKey || !vendor.storeReady) return kFileLinkRefused;
  if (!UsableLogin(account)) {
    RunLoginDialog(app, nullptr, vendor, account);
    // The dialog may fill in the account, and only this second check decides whether the request
    // goes on.
    if (!UsableLogin(account)) return kFileLinkNoLogin;
  }
  // The reply is taken whatever the exchange's result: a failed one is empty.
  const StoreReply reply = ExchangeWithStore(StoreScheme::kSecurePost, "/k7getfile.asp",
                                             FileLinkBody(Credentials(vendor, account), key));
  downloads.fileLinkReply = reply.text.substr(0, kReplyLimit);
  // Returns the full reply's length, which can exceed the 99 characters kept in fileLinkReply.
  return static_cast<int>(reply.text.size());
}

int VendorPostProcess(const VendorState& vendor, const AccountState& account, const std::string& orderNumber,
                      const std::string& productId, const std::string& serialNumber) {
  // The checks run in this order, so the first missing item decides which result code comes back.
  if (!vendor.storeReady) return kPostProcessNotConfirmed;
  if (!UsableLogin(account)) return kPostProcessNoLogin;
  if (orderNumber.empty()) return kPostProcessNoOrder;
  if (productId.empty()) return kPostProcessNoProduct;
  const StoreReply reply =
      ExchangeWithStore(StoreScheme::kSecurePost, "/vendorscripts/" + vendor.vendorId + "/postprocess.asp",
                        PostProcessBody(Credentials(vendor, account), orderNumber, productId, serialNumber));
  // An exchange that could not be made at all has always counted as confirmed.
  if (reply.result == StoreReply::kExchangeFailed) return kPostProcessConfirmed;
  return PostProcessConfirmed(reply.text.substr(0, kReplyLimit)) ? kPostProcessConfirmed
                                                                 : kPostProcessNotConfirmed;
}
