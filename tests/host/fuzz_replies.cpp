// Fuzzes the catalog and purchases readers, the list plan and the panel
// texts built on them, purchase records, picture headers, the credential
// cipher, the notice reader, and the split and encode helpers with arbitrary
// bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "account/credential_cipher.h"
#include "account/purchase_records.h"
#include "app/picture_bytes.h"
#include "catalog/catalog_records.h"
#include "catalog/product_list_plan.h"
#include "net/reply_text.h"
#include "download/selected_product.h"
#include "download/download_files.h"
#include "download/download_status.h"
#include "download/file_link_rules.h"
#include "net/store_address.h"
#include "ui/message_box_rules.h"
#include "ui/notification_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> records;
  std::vector<CatalogRow> rows;
  const int result = ParseCatalogReply(reply, static_cast<long>(size), records, rows);
  if (result > 0) {
    std::vector<CatalogProduct> products(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) FillCatalogProduct(rows[i], products[i]);
    const int owned = size % 3 - 1;
    PlanProductList(products, reply.substr(0, 8),
                    [owned](const std::string& id) { return id.size() % 2 ? owned : 1; });
    for (const CatalogProduct& product : products) {
      PlanBundleOffer(product, rows, products);
      SelectedProduct selected;
      selected.price = product.price;
      selected.salePrice = product.salePrice;
      PlanPriceTexts(product, selected, size % 2 == 0);
    }
  }

  PurchasesReply purchases;
  const int count = ReadPurchasesReply(reply, purchases);
  if (count >= 0) {
    if (purchases.purchases.size() != static_cast<std::size_t>(count) + 1) __builtin_trap();
    std::string record;
    FindPurchaseRecord(purchases.purchases, reply.substr(0, size % 12), &record);
  }

  // The saved password: any stored text deciphers without harm, and every
  // text without a zero byte comes back from its stored form.
  CredentialCipher(reply, CipherDirection::kDecipher);
  const std::string password = reply.substr(0, std::min(reply.find('\0'), kMaxCipherText));
  const std::string stored = CredentialCipher(password, CipherDirection::kEncipher);
  if (CredentialCipher(stored, CipherDirection::kDecipher) != password) __builtin_trap();
  EscapeCredential(reply);

  SelectedProduct purchase;
  TakePurchaseRecord(purchase, reply);
  ReadFileList(purchase.fileName);
  OrderInformation(purchase);
  PictureSize pictureSize;
  ReadPictureSize(reply, pictureSize);
  PictureWorthDecoding(reply);

  const char separator = size ? static_cast<char>(data[0]) : '|';
  std::size_t total = 0;
  for (const std::string& piece : SplitText(reply, separator)) total += piece.size() + 1;
  if (total != size + 1) __builtin_trap();
  FormEncode(reply);
  LenientInt32(reply);
  SplitUrl(reply);

  std::string noticeId = "1";
  std::string noticeText;
  if (ReadNotificationReply(reply, noticeId, noticeText) == 1 &&
      noticeId.size() + noticeText.size() > size)
    __builtin_trap();
  ShouldShowNotice(noticeId, noticeText, reply.substr(size / 2));

  // The notice as the dialog's edit control gets it: nothing lost or added but line breaks.
  std::string shown = BreakLongLines(noticeText, 2 + size % 64, [](unsigned char b) { return b >= 0xA0; });
  for (std::size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos;) shown.erase(at, 2);
  std::string original = noticeText;
  for (std::size_t at = 0; (at = original.find("\r\n", at)) != std::string::npos;) original.erase(at, 2);
  if (shown != original) __builtin_trap();

  // A file server's answer: any Content-Range gives a total of at most 20
  // digits, and every status text stays within its limit.
  ServerAnswer answer;
  answer.status = size % 2 ? 206 : 200;
  answer.contentLength = size;
  answer.contentRange = reply;
  const TransferPlan plan = PlanTransfer(answer, size / 3, size % 5);
  if (plan.ok && plan.totalText.size() > 20) __builtin_trap();
  StatusUpdate update;
  update.bytesDone = plan.startOffset;
  update.total = plan.total;
  update.totalText = reply;
  update.bytesThisRun = size;
  update.elapsedMilliseconds = size % 7;
  update.state = kStateDownloading;
  if (ComposeStatus(update).size() > kStatusTextLimit) __builtin_trap();
  ReadStatus(reply);
  ProgressBytes(reply, static_cast<int>(size % 120));
  // A name the store sends either stays in the folder or is refused.
  if (IsSafeFileName(reply) && reply.find_first_of("\\/:") != std::string::npos) __builtin_trap();
  ReadRecordLines(reply);
  std::string fileId;
  FileIdOfLink(reply, fileId);
  return 0;
}
