// The file link and vendor post-processing requests: their form bodies, the
// file link key and the address of a file on a file server. No window code.
#pragma once

#include <string>

struct FileLinkCredentials {
  std::string vendorId;
  std::string vendorPassword;
  std::string email;
  std::string password;
};

// "vid=...&vpwd=...&login=...&password=...&pid=key" + the client version
// fragment; e-mail and password escaped as at login.
std::string FileLinkBody(const FileLinkCredentials& credentials, const std::string& key);

// "action=postprocess&email=...&password=...&vendorid=...&ordernum=...
// &productid=...&data=serial" + the client version fragment.
std::string PostProcessBody(const FileLinkCredentials& credentials, const std::string& orderNumber,
                            const std::string& productId, const std::string& serialNumber);

// Whether a post-processing reply confirms: it begins with "success".
bool PostProcessConfirmed(const std::string& reply);

// The product id, and ":" and the file's index (0 for the first file) for a
// product with several files; selectorItem counts "Select File..." as 0.
std::string FileLinkKey(const std::string& productId, bool multiFile, int selectorItem);

// The file id of a file link reply of exactly five "|"-separated fields,
// made only of letters, digits, '.', '_', ':' and '-'; false for any other
// reply.
bool FileIdOfLink(const std::string& reply, std::string& fileId);

// "http://" + server + "/sendfile.php?id=" + fileId.
std::string FileAddress(const std::string& fileServer, const std::string& fileId);
