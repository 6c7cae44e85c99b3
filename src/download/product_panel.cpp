/*
 * Fills the main window's product panel for the row chosen in the product list. ShowProductPanel
 * reads the selected row and returns early when that row's product is already shown. Otherwise it
 * clears the panel's state and finds the product through ProductOfRow. It then branches to
 * ShowOwnedProduct (the purchase record and either a file selector or a single file's status) or
 * to ShowShoppingProduct (cart buttons and any bundle offer), and ends with texts common to both
 * and the picture. Everything lives in the StoreSession, above all session.selected, listRowNow,
 * shownListItem, chosenFileName and fallbackPath.
 */
#include "download/product_panel.h"

#include <windows.h>
#include <commctrl.h>

#include "account/account.h"
#include "app/drawn_image.h"
#include "app/main_window.h"
#include "app/store_session.h"
#include "cart/cart.h"
#include "catalog/product_list_plan.h"
#include "download/file_records.h"
#include "download/selected_product.h"
#include "net/reply_text.h"
#include "resource.h"

namespace {

// An owned product's row is "* " and a title of up to 100 characters, so
// row texts are read whole up to 255 characters.
const int kRowTextLimit = 255;
// Only the shown title loses this prefix; the row's full text still goes to ProductOfRow.
const char kOwnedMarker[] = "* ";

void Show(HWND window, int id, bool show) { ShowWindow(GetDlgItem(window, id), show ? SW_SHOW : SW_HIDE); }

void SetText(HWND window, int id, const std::string& text) { SetDlgItemTextA(window, id, text.c_str()); }

// A button shows "&" as the underline of the next letter; "&&" shows "&".
std::string ButtonCaption(const std::string& text) {
  // Each "&" is doubled, so "Buy A & B" shows as written rather than underlining the space.
  std::string caption;
  for (const char c : text) {
    if (c == '&') caption += '&';
    caption += c;
  }
  return caption;
}

std::string RowText(HWND list, int row) {
  // sizeof text is 256, leaving room for the terminator; a longer row text is cut.
  char text[kRowTextLimit + 1] = {};
  ListView_GetItemText(list, row, 0, text, sizeof text);
  return text;
}

void ShowOwnedProduct(StoreSession& session, const std::string& record) {
  const HWND window = session.mainWindow;
  SelectedProduct& selected = session.selected;
  // The purchase record fills the selected product's fields; the sale price is then cleared for an
  // owned product.
  TakePurchaseRecord(selected, record);
  selected.salePrice.clear();
  if (NamesSeveralFiles(selected.fileName)) {
    selected.multiFile = true;
    selected.fileSizeText.clear();
    selected.productFiles = ReadFileList(selected.fileName);
    // A new list of files: nothing in it is chosen yet, so that any file
    // chosen in it (even one chosen before) can be downloaded.
    session.chosenFileName.clear();
    const HWND selector = GetDlgItem(window, IDC_FILE_SELECTOR);
    // The prompt is added first, so files start at item 1, the numbering FileLinkKey takes away 1
    // from.
    SendMessageA(selector, CB_RESETCONTENT, 0, 0);
    SendMessageA(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Select File..."));
    // Download stays disabled until OnFileSelected sees a real file chosen.
    EnableControls(window, {IDC_DOWNLOAD_FILE}, false);
    for (const FileEntry& file : selected.productFiles)
      SendMessageA(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.name.c_str()));
    SendMessageA(selector, CB_SETCURSEL, 0, 0);
    ShowFileStatusControl(session);
    Show(window, IDC_FILE_SELECTOR, true);
  } else {
    selected.fileSizeText = SizeText(selected.fileSize);
    EnableControls(window, {IDC_DOWNLOAD_FILE}, true);
  }
  ShowOwnedProductControls(session, true);
  EnableControls(window, {IDC_CHECKOUT}, CartCount(session) > 0);
  SetText(window, IDC_FILE_SELECTOR_STATUS, "File Status: Select a File...");
  ShowFileStatusControl(session);
  // Cleared so the previous product's fallback file cannot be opened for this one.
  session.fallbackPath.clear();
  if (!selected.multiFile) ShowFileStatus(session);
}

void ShowShoppingProduct(StoreSession& session, const CatalogProduct& product) {
  const HWND window = session.mainWindow;
  ShowOwnedProductControls(session, false);
  // When shopping is off, the cart buttons are disabled; the next line then sets Checkout by the
  // cart count in either case.
  if (!session.shoppingEnabled)
    EnableControls(window, {IDC_APPLY_COUPON, IDC_ADD_TO_CART, IDC_CHECKOUT, IDC_BUNDLE_PRICING}, false);
  else
    EnableControls(window, {IDC_BUNDLE_PRICING}, true);
  EnableControls(window, {IDC_CHECKOUT}, CartCount(session) > 0);
  SetText(window, IDC_FILE_STATUS, "File Status: Not downloaded");
  ShowFileStatusControl(session);

  SelectedProduct& selected = session.selected;
  selected.productId = FieldText(product.productId);
  selected.title = FieldText(product.title);
  selected.price = FieldText(product.price);
  selected.salePrice = FieldText(product.salePrice);
  selected.bundleOffer = FieldText(product.bundleOffer);
  selected.cartCode = FieldText(product.cartAttribute);

  const BundleOfferLine offer =
      PlanBundleOffer(product, session.catalogRows, session.products, [&session](const std::string& id) {
        return FindPurchase(session, id, nullptr) == 1;
      });
  // Without an offer the bundle button stays hidden, as ShowProductPanel hid it.
  if (!offer.shown) return;
  SetText(window, IDC_BUNDLE_PRICING, ButtonCaption(offer.text));
  Show(window, IDC_BUNDLE_PRICING, true);
  selected.bundlePartnerId = offer.partnerId;
  selected.bundlePartnerTitle = offer.partnerTitle;
  selected.bundlePartnerPrice = offer.partnerPrice;
  selected.bundlePartnerCartCode = offer.partnerCartCode;
}

// Fetched and decoded before the control is drawn; a picture that does not
// decode leaves the control blank.
void ShowProductPicture(StoreSession& session, const CatalogProduct& product) {
  const HWND control = GetDlgItem(session.mainWindow, IDC_PRODUCT_PICTURE);
  const std::string path =
      PicturePath(session.vendorId, FieldText(product.productId), session.selected.price);
  // Drawing happens only when FetchImage returns 0.
  if (FetchImage(path, session.productImage, control) == 0) {
    const WindowDc dc(control);
    DrawImage(session.productImage, dc.get());
  }
  // The control's own painting then shows the new picture or none.
  InvalidateRect(control, nullptr, FALSE);
}

}  // namespace

void ShowFileStatusControl(const StoreSession& session) {
  const bool several = session.selected.multiFile;
  Show(session.mainWindow, IDC_FILE_SELECTOR_STATUS, several);
  Show(session.mainWindow, IDC_FILE_STATUS, !several);
}

void ShowProductPanel(StoreSession& session) {
  const HWND window = session.mainWindow;
  const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
  // Searching from -1 gives the first selected row; no selection leaves the panel as it is.
  const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  if (row < 0) return;
  const std::string listedText = RowText(list, row);
  std::string rowText = listedText;

  // listRowNow is updated before the early return, so ShowFileStatus compares against the row now
  // chosen.
  session.listRowNow = row;
  if (session.selectedProduct >= 0 && row == session.shownListItem) return;
  // The row is kept only once a product has been shown; before that shownListItem becomes 0.
  session.shownListItem = session.selectedProduct >= 0 ? row : 0;

  SelectedProduct& selected = session.selected;
  ClearPanelTexts(selected);
  selected.couponCode.clear();
  if (rowText.compare(0, 2, kOwnedMarker) == 0) rowText.erase(0, 2);

  Show(window, IDC_BUNDLE_PRICING, false);
  CheckDlgButton(window, IDC_BUNDLE_PRICING, BST_UNCHECKED);
  selected.inCart = false;
  selected.multiFile = false;

  const int index = ProductOfRow(session.products, listedText, [&session](const std::string& productId) {
    return FindPurchase(session, productId, nullptr);
  });
  // A row matching no product returns with the panel's fields already cleared.
  if (index < 0) return;
  const CatalogProduct& product = session.products[index];
  session.selectedProduct = index;
  // The coupon applied to this product, never one applied to another.
  selected.couponCode = FieldText(product.couponCode);
  SetText(window, IDC_PRODUCT_TITLE, rowText);
  SetText(window, IDC_DOWNLOAD_FOLDER, session.downloadFolder);
  Show(window, IDC_FILE_SELECTOR, false);

  std::string record;
  // Owned only when FindPurchase returns exactly 1; record then receives the purchase record.
  const bool owned = FindPurchase(session, FieldText(product.productId), &record) == 1;
  if (owned) {
    ShowOwnedProduct(session, record);
  } else {
    ShowShoppingProduct(session, product);
  }

  SetText(window, IDC_ORDER_INFO, owned ? OrderInformation(selected) : std::string());
  // Set after the layout branch, and it must come before PlanPriceTexts, whose sale line and
  // button depend on it.
  selected.inCart = CartState(session, FieldText(product.productId)) > 0;
  SetText(window, IDC_PRODUCT_INFO, FieldText(product.summary));
  const PriceTexts texts = PlanPriceTexts(product, selected, selected.inCart);
  SetText(window, IDC_SALE_TEXT, texts.saleLine);
  SetText(window, IDC_ADD_TO_CART, texts.button);
  session.productSupportUrl = FieldText(product.supportUrl);
  selected.readMoreText = FieldText(product.description);
  ShowProductPicture(session, product);
}
