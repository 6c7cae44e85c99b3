/*
 * Builds the form bodies for the file link and vendor post-processing requests, the key that names
 * which of a product's files is wanted, and the download address of a file on a file server. The
 * key from FileLinkKey goes into FileLinkBody as pid. The fifth field of a file link reply becomes
 * the id in FileAddress, but only once FileIdOfLink has checked it. No state is kept between
 * calls.
 */
#include "download/file_link_rules.h"

#include "net/reply_text.h"
#include "net/server_request.h"

std::string FileLinkBody(const FileLinkCredentials& credentials, const std::string& key) {
  // The vendor id, vendor password and key go in as they stand; only the e-mail address and
  // password pass through EscapeCredential.
  return "vid=" + credentials.vendorId + "&vpwd=" + credentials.vendorPassword +
         "&login=" + EscapeCredential(credentials.email) +
         "&password=" + EscapeCredential(credentials.password) + "&pid=" + key + clientVersionParams;
}

std::string PostProcessBody(const FileLinkCredentials& credentials, const std::string& orderNumber,
                            const std::string& productId, const std::string& serialNumber) {
  return "action=postprocess&email=" + EscapeCredential(credentials.email) +
         "&password=" + EscapeCredential(credentials.password) + "&vendorid=" + credentials.vendorId +
         "&ordernum=" + EscapeCredential(orderNumber) + "&productid=" + EscapeCredential(productId) +
         "&data=" + EscapeCredential(serialNumber) + clientVersionParams;
}

// compare(0, 7, ...) on a reply shorter than seven characters compares the whole reply and fails,
// while "successful" still counts as confirmed.
bool PostProcessConfirmed(const std::string& reply) { return reply.compare(0, 7, "success") == 0; }

std::string FileLinkKey(const std::string& productId, bool multiFile, int selectorItem) {
  if (!multiFile) return productId;
  // The selector's item 0 is the prompt, so for product "abc" item 1 gives "abc:0" and item 3
  // gives "abc:2".
  return productId + ":" + std::to_string(selectorItem - 1);
}

namespace {

// The id goes into the request line unescaped: a line break, a blank or a
// '#' from the store would change the request.
bool IsSafeFileId(const std::string& id) {
  if (id.empty()) return false;
  for (const char c : id) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '.' && c != '_' && c != ':' && c != '-') return false;
  }
  return true;
}

}  // namespace

bool FileIdOfLink(const std::string& reply, std::string& fileId) {
  const std::vector<std::string> fields = SplitText(reply, '|');
  // SplitText keeps empty pieces, so "a|b|c|d|e" gives five fields but a trailing "|" gives six
  // and the reply is refused.
  if (fields.size() != 5 || !IsSafeFileId(fields[4])) return false;
  fileId = fields[4];
  return true;
}

std::string FileAddress(const std::string& fileServer, const std::string& fileId) {
  // FileIdOfLink has already limited the id to characters that need no escaping in a query string.
  return "http://" + fileServer + "/sendfile.php?id=" + fileId;
}
