#include "download/file_link.h"

#include <windows.h>

#include <exception>
#include <memory>

#include "account/login_dialog.h"
#include "account/purchase_records.h"
#include "app/shell.h"
#include "app/store_session.h"
#include "download/file_link_rules.h"
#include "net/server_request.h"
#include "net/store_address.h"
#include "resource.h"

namespace {

const std::size_t kReplyLimit = 99;
const std::size_t kShortestKey = 4;

bool UsableLogin(const StoreSession& session) {
  return session.customerEmail.size() >= kMinEmailLength && session.customerPassword.size() >= kMinPasswordLength;
}

FileLinkCredentials Credentials(const StoreSession& session) {
  return {session.vendorId, session.vendorPassword, session.customerEmail, session.customerPassword};
}

std::string Post(const std::string& path, const std::string& body) {
  auto request = std::make_unique<ServerRequest>();
  request->secure = 1;
  request->SetUrl(StoreUrl(true, path));
  request->SetBody(body);
  request->Perform();
  return request->response;
}

}  // namespace

int RequestFileLink(StoreSession& session, const std::string& key) {
  session.fileLinkReply.clear();
  if (key.size() < kShortestKey || !session.storeReady) return kFileLinkRefused;
  if (!UsableLogin(session)) {
    session.loginDialogOpen = true;
    RunModalDialog(session.instance, IDD_LOGIN, nullptr, LoginDialogProc);
    session.loginDialogOpen = false;
    if (!UsableLogin(session)) return kFileLinkNoLogin;
  }
  try {
    const std::string reply = Post("/k7getfile.asp", FileLinkBody(Credentials(session), key));
    session.fileLinkReply = reply.substr(0, kReplyLimit);
    return static_cast<int>(reply.size());
  } catch (const std::exception&) {
    session.fileLinkReply.clear();
    return kFileLinkFailed;
  }
}

int VendorPostProcess(StoreSession& session, const std::string& orderNumber, const std::string& productId,
                      const std::string& serialNumber) {
  if (!session.storeReady) return kPostProcessNotConfirmed;
  if (!UsableLogin(session)) return kPostProcessNoLogin;
  if (orderNumber.empty()) return kPostProcessNoOrder;
  if (productId.empty()) return kPostProcessNoProduct;
  try {
    const std::string reply =
        Post("/vendorscripts/" + session.vendorId + "/postprocess.asp",
             PostProcessBody(Credentials(session), orderNumber, productId, serialNumber));
    return PostProcessConfirmed(reply.substr(0, kReplyLimit)) ? kPostProcessConfirmed : kPostProcessNotConfirmed;
  } catch (const std::exception&) {
    return kPostProcessConfirmed;
  }
}
