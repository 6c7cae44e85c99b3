/*
 * Fills the main window's right-hand panel for the list row now selected. ShowProductPanel reads
 * that row, skips a repeat of the row already shown, clears the shared SelectedProduct, and finds
 * the catalog product that the row's text names. It then takes one of two paths: ShowOwnedProduct
 * loads the account's purchase record and fills the file controls, or ShowShoppingProduct copies
 * catalog fields and plans the bundle offer. After either path it sets the order link, summary,
 * support address, long description and picture. ShowNoProduct empties the same controls and
 * fields so that nothing from the product shown before remains.
 */
#include "product/product_panel.h"

#include <windows.h>
#include <commctrl.h>

#include "account/account.h"
#include "base/controls.h"
#include "base/size_text.h"
#include "catalog/product_list_plan.h"
#include "net/reply_text.h"
#include "product/drawn_image.h"
#include "product/selected_product.h"
#include "resource.h"

namespace {

// An owned product's row is "* " and a title of up to 100 characters, so
// row texts are read whole up to 255 characters.
const int kRowTextLimit = 255;
// Owned rows start with this prefix; it is stripped only from the title that is shown, while the
// catalog lookup gets the row text with the prefix still on.
const char kOwnedMarker[] = "* ";

// A button shows "&" as the underline of the next letter; "&&" shows "&".
std::string ButtonCaption(const std::string& text) {
  std::string caption;
  for (const char c : text) {
    // Each "&" is written twice, so "Save 10% & more" becomes "Save 10% && more" and the button
    // shows it as typed instead of underlining the next letter.
    if (c == '&') caption += '&';
    caption += c;
  }
  return caption;
}

std::string RowText(HWND list, int row) {
  // Zeroed and one longer than the limit, so the result is always terminated; a longer row text
  // comes back cut to 255 characters.
  char text[kRowTextLimit + 1] = {};
  ListView_GetItemText(list, row, 0, text, sizeof text);
  return text;
}

void ShowOwnedProduct(HWND window, SelectedProduct& selected, const std::string& record) {
  // Fills the purchase fields from the "*"-separated record; the sale price is dropped because an
  // owned product is not being sold.
  TakePurchaseRecord(selected, record);
  selected.salePrice.clear();
  // With several files, the selector's row 0 is the placeholder and is selected, download is
  // disabled here, and the file size text stays empty because each file carries its own size.
  if (NamesSeveralFiles(selected.fileName)) {
    selected.multiFile = true;
    selected.fileSizeText.clear();
    selected.productFiles = ReadFileList(selected.fileName);
    const HWND selector = GetDlgItem(window, IDC_FILE_SELECTOR);
    SendMessageA(selector, CB_RESETCONTENT, 0, 0);
    SendMessageA(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Select File..."));
    EnableControls(window, {IDC_DOWNLOAD_FILE}, false);
    for (const FileEntry& file : selected.productFiles)
      SendMessageA(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.name.c_str()));
    SendMessageA(selector, CB_SETCURSEL, 0, 0);
    ShowFileStatusControl(window, selected);
    ShowControl(window, IDC_FILE_SELECTOR, true);
  } else {
    // A single file shows its size, and it can be downloaded right away.
    selected.fileSizeText = SizeText(selected.fileSize);
    EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  }
  // Called after the download button is set: with owned true it does not touch IDC_DOWNLOAD_FILE,
  // so the state chosen above is kept.
  ShowOwnedProductControls(window, true);
  SetControlText(window, IDC_FILE_SELECTOR_STATUS, "File Status: Select a File...");
  // Repeated for the single-file path, which skips the call above, so the single status control is
  // the one shown.
  ShowFileStatusControl(window, selected);
}

void ShowShoppingProduct(HWND window, SelectedProduct& selected, const CatalogProduct& product,
                         const CatalogState& catalog, const AccountState& account) {
  // Switching to the shopping layout enables the buy buttons first, and only then are they
  // disabled again for an account without shopping. Reversing this order would re-enable them.
  ShowOwnedProductControls(window, false);
  if (!account.shoppingEnabled)
    EnableControls(window, {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT, IDC_BUNDLE_PRICING}, false);
  else
    EnableControls(window, {IDC_BUNDLE_PRICING}, true);
  SetControlText(window, IDC_FILE_STATUS, "File Status: Not downloaded");
  ShowFileStatusControl(window, selected);

  selected.productId = FieldText(product.productId);
  selected.title = FieldText(product.title);
  selected.price = FieldText(product.price);
  selected.salePrice = FieldText(product.salePrice);
  selected.bundleOffer = FieldText(product.bundleOffer);
  selected.cartCode = FieldText(product.cartAttribute);

  // Only a FindPurchase result of exactly 1 counts as owned, which matches the test that chooses
  // the owned layout.
  const BundleOfferLine offer =
      PlanBundleOffer(product, catalog.catalogRows, catalog.products,
                      [&account](const std::string& id) { return FindPurchase(account, id, nullptr) == 1; });
  // With no offer the bundle button stays hidden and the partner fields stay empty, as
  // ShowProductPanel left them.
  if (!offer.shown) return;
  // The partner title can contain "&", so the caption is escaped.
  SetControlText(window, IDC_BUNDLE_PRICING, ButtonCaption(offer.text));
  ShowControl(window, IDC_BUNDLE_PRICING, true);
  selected.bundlePartnerId = offer.partnerId;
  selected.bundlePartnerTitle = offer.partnerTitle;
  selected.bundlePartnerPrice = offer.partnerPrice;
  selected.bundlePartnerCartCode = offer.partnerCartCode;
}

// Fetched and decoded before the control is drawn; a picture that does not
// decode leaves the control blank.
void ShowProductPicture(HWND window, ProductPageState& page, const VendorState& vendor,
                        const CatalogProduct& product) {
  const HWND control = GetDlgItem(window, IDC_PRODUCT_PICTURE);
  const std::string path = PicturePath(vendor.vendorId, FieldText(product.productId), page.selected.price);
  // The picture is drawn straight onto the control's DC only when FetchImage returns 0.
  if (FetchImage(path, page.productImage, control) == 0) {
    const WindowDc dc(control);
    DrawImage(page.productImage, dc.get());
  }
  // The control's own painting then shows the new picture or none.
  InvalidateRect(control, nullptr, FALSE);
}

}  // namespace

void ShowOwnedProductControls(HWND window, bool owned) {
  // The buy buttons are enabled exactly when the product is not owned, and the owned controls
  // exactly when it is.
  EnableControls(window, {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT}, !owned);
  EnableControls(window,
                 {IDC_OWNED_CAPTION, IDC_ORDER_INFO, IDC_FILE_STATUS, IDC_FOLDER_LEGEND, IDC_DOWNLOAD_FOLDER,
                  IDC_OPEN_FILE_FOLDER, IDC_SELECT_FOLDER, IDC_DOWNLOAD_PROGRESS_TEXT},
                 owned);
  if (!owned) EnableControls(window, {IDC_DOWNLOAD_FILE}, false);
  // Any layout switch disables cancel and open-downloaded.
  EnableControls(window, {IDC_CANCEL_DOWNLOAD, IDC_OPEN_DOWNLOADED_FILE}, false);
}

void SetOrderInformation(HWND window, const std::string& text) {
  SetControlText(window, IDC_ORDER_INFO, text);
  ShowControl(window, IDC_ORDER_INFO, !text.empty());
}

void ShowNoProduct(HWND window, ProductPageState& page) {
  // ClearPanelTexts leaves the coupon, sale price, file size text, file list and flags as they
  // were, so they are emptied one by one here.
  SelectedProduct& selected = page.selected;
  ClearPanelTexts(selected);
  selected.couponCode.clear();
  selected.salePrice.clear();
  selected.fileSizeText.clear();
  selected.productFiles.clear();
  selected.multiFile = false;
  selected.inCart = false;
  page.productSupportUrl.clear();
  SetOrderInformation(window, "");
  for (const int id : {IDC_PRODUCT_TITLE, IDC_PRODUCT_INFO, IDC_SALE_TEXT}) SetControlText(window, id, "");
  for (const int id : {IDC_FILE_STATUS, IDC_FILE_SELECTOR_STATUS}) SetControlText(window, id, "File Status:");
  SendDlgItemMessageA(window, IDC_FILE_SELECTOR, CB_RESETCONTENT, 0, 0);
  ShowControl(window, IDC_FILE_SELECTOR, false);
  ShowControl(window, IDC_BUNDLE_PRICING, false);
  ShowFileStatusControl(window, selected);
  // The image is released, then the control is invalidated with erase TRUE so that its background
  // is painted over the old picture.
  ReleaseImage(page.productImage);
  InvalidateRect(GetDlgItem(window, IDC_PRODUCT_PICTURE), nullptr, TRUE);
}

void ShowFileStatusControl(HWND window, const SelectedProduct& selected) {
  // Exactly one of the two status controls is visible at any time.
  const bool several = selected.multiFile;
  ShowControl(window, IDC_FILE_SELECTOR_STATUS, several);
  ShowControl(window, IDC_FILE_STATUS, !several);
}

ShownProduct ShowProductPanel(HWND window, ProductPageState& page, CatalogState& catalog,
                              const AccountState& account, const VendorState& vendor,
                              const std::string& downloadFolder) {
  const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
  const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  // With no selected row the panel is left as it is and an unset ShownProduct is returned.
  if (row < 0) return ShownProduct();
  const std::string listedText = RowText(list, row);
  std::string rowText = listedText;

  // Recorded before the repeat check, so it follows the selection even when nothing else is
  // redone.
  page.listRowNow = row;
  // Selecting the row already shown returns an unset ShownProduct and leaves the panel untouched.
  if (catalog.selectedProduct >= 0 && row == catalog.shownListItem) return ShownProduct();
  // The row is recorded only when a product was already selected. Example: the first pick of row 3
  // stores 0, so the next call for row 3 fills the panel again and stores 3; only the call after
  // that returns early.
  catalog.shownListItem = catalog.selectedProduct >= 0 ? row : 0;

  SelectedProduct& selected = page.selected;
  ClearPanelTexts(selected);
  selected.couponCode.clear();
  if (rowText.compare(0, 2, kOwnedMarker) == 0) rowText.erase(0, 2);

  // The bundle button is hidden and unchecked before the branch; only a shopping product with an
  // offer shows it again.
  ShowControl(window, IDC_BUNDLE_PRICING, false);
  CheckDlgButton(window, IDC_BUNDLE_PRICING, BST_UNCHECKED);
  selected.inCart = false;
  selected.multiFile = false;

  const int index = ProductOfRow(catalog.products, listedText, [&account](const std::string& productId) {
    return FindPurchase(account, productId, nullptr);
  });
  // When no product matches, the SelectedProduct has already been cleared but the control texts
  // still show the earlier product.
  if (index < 0) return ShownProduct();
  const CatalogProduct& product = catalog.products[index];
  catalog.selectedProduct = index;
  // The coupon applied to this product, never one applied to another.
  selected.couponCode = FieldText(product.couponCode);
  SetControlText(window, IDC_PRODUCT_TITLE, rowText);
  SetControlText(window, IDC_DOWNLOAD_FOLDER, downloadFolder);
  ShowControl(window, IDC_FILE_SELECTOR, false);

  std::string record;
  ShownProduct shown;
  shown.shown = true;
  shown.index = index;
  // Owned only when FindPurchase returns exactly 1; the record it fills is what ShowOwnedProduct
  // splits.
  shown.owned = FindPurchase(account, FieldText(product.productId), &record) == 1;
  if (shown.owned) {
    ShowOwnedProduct(window, selected, record);
  } else {
    ShowShoppingProduct(window, selected, product, catalog, account);
  }

  // An empty text hides the order link in the shopping layout.
  SetOrderInformation(window, shown.owned ? OrderInformation(selected) : std::string());
  SetControlText(window, IDC_PRODUCT_INFO, FieldText(product.summary));
  page.productSupportUrl = FieldText(product.supportUrl);
  selected.readMoreText = FieldText(product.description);
  ShowProductPicture(window, page, vendor, product);
  return shown;
}
