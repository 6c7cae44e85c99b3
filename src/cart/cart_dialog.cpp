/*
 * Runs the cart dialog over a CartContents and an AccountState owned by the caller. OpenCartDialog
 * puts pointers to them in a CartDialogArgs on its own stack and passes it as the init parameter.
 * CartDialogProc stores that pointer in DWLP_USER at WM_INITDIALOG and hands it to the command
 * handlers. Each change rebuilds the list view from the cart slots and rewrites the totals;
 * cartTotal and cartTaxText stay in the contents after the dialog ends.
 */
#include "cart/cart_dialog.h"

#include <commctrl.h>

#include <string>

#include "account/account_dialog.h"
#include "base/app_message_box.h"
#include "base/controls.h"
#include "base/shell.h"
#include "cart/cart.h"
#include "net/reply_text.h"
#include "product/selected_product.h"
#include "resource.h"

namespace {

// What the cart dialog works on: the live cart and account, which Remove,
// gift mode and View Account change.
struct CartDialogArgs {
  HINSTANCE instance = nullptr;
  const VendorState* vendor = nullptr;
  AccountState* account = nullptr;
  CartContents* contents = nullptr;
  // Copied from OpenCartDialog's showGiftBox; when false, IDC_CART_GIFT is hidden at init.
  bool showGiftBox = false;
  HWND owner = nullptr;  // owns the dialogs opened from the cart
};

// The row text buffer holds up to this many characters plus the terminating zero.
const int kCartRowTextLimit = 255;

HWND CartList(HWND dialog) { return GetDlgItem(dialog, IDC_CART_LIST); }

void AddColumn(HWND list, int index, const char* title, int width) {
  LVCOLUMNA column = {};
  column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<char*>(title);
  ListView_InsertColumn(list, index, &column);
}

// Refills the list from the cart, in slot order.
void FillCartList(HWND dialog, CartContents& contents) {
  const HWND list = CartList(dialog);
  ListView_DeleteAllItems(list);
  for (const CartEntry& entry : contents.cart) {
    // Free slots are skipped, so list rows and slots do not line up by index; OnRemove finds the
    // entry again through its title.
    if (entry.productId[0] == '\0') continue;
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    std::string title = FieldText(entry.title);
    // The list view takes non-const text pointers, so the title and price are copied into local
    // strings that live until their insert call returns.
    item.pszText = &title[0];
    const int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    std::string price = entry.price;
    ListView_SetItemText(list, row, 1, &price[0]);
  }
  // An empty list also clears cartHasItems, so the flag matches the cart after every refill.
  if (ListView_GetItemCount(list) == 0) contents.cartHasItems = false;
}

void SelectFirstRow(HWND dialog) {
  const HWND list = CartList(dialog);
  // Row 0 is selected and focused so that Remove acts on the first entry without a click; on an
  // empty list nothing is selected.
  ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(list);
}

// The total line and the tax that checkout shows.
void ShowTotals(HWND dialog, CartContents& contents) {
  // The sums are also stored in contents, where cartTotal and cartTaxText remain after the dialog
  // closes.
  const CartTotals totals = SumCart(contents.cart);
  contents.cartTotal = totals.total;
  contents.cartTaxText = AmountText(totals.taxSum);
  SetControlText(dialog, IDC_CART_TOTAL, "Cart Total: $" + AmountText(totals.total));
  // The tax note shows only when the summed tax is above zero.
  ShowControl(dialog, IDC_CART_TAX_NOTE, totals.taxSum > 0);
}

void OnCartDialogInit(HWND dialog, CartDialogArgs& args) {
  CartContents& contents = *args.contents;
  // CentreOverParent's result becomes the owner of the dialogs opened from the cart.
  args.owner = CentreOverParent(dialog);
  ShowControl(dialog, IDC_CART_GIFT, args.showGiftBox);
  const HWND list = CartList(dialog);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  AddColumn(list, 0, "Product", 455);
  AddColumn(list, 1, "Price", 70);
  FillCartList(dialog, contents);
  ShowTotals(dialog, contents);
  // When gift mode is already on, the box is ticked and disabled so it cannot be turned off here;
  // the WM_SHOWWINDOW message explains how to leave gift mode.
  if (args.account->giftMode) {
    CheckDlgButton(dialog, IDC_CART_GIFT, BST_CHECKED);
    EnableControl(dialog, IDC_CART_GIFT, false);
  }
  SelectFirstRow(dialog);
}

std::string SelectedRowTitle(HWND dialog) {
  const HWND list = CartList(dialog);
  const int row = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  // With no selected row the title is empty.
  if (row < 0) return "";
  char text[kCartRowTextLimit + 1] = {};
  ListView_GetItemText(list, row, 0, text, sizeof text);
  return text;
}

void OnRemove(HWND dialog, CartContents& contents) {
  std::string productId;
  std::string bundleRef;
  // The lookup goes by the selected row's title, so among entries with equal titles the first slot
  // is the one removed.
  if (FindCartEntryByTitle(contents, SelectedRowTitle(dialog), &productId, &bundleRef)) {
    // A bundle leaves the cart whole; a product takes its partner along.
    RemoveFromCart(contents, !bundleRef.empty() && IsBundleId(bundleRef) ? bundleRef : productId);
  }
  FillCartList(dialog, contents);
  // When rows remain, the first is selected again. When none do, Proceed is hidden and the flag
  // cleared, so checkout cannot start on an empty cart.
  if (ListView_GetItemCount(CartList(dialog)) > 0) {
    SelectFirstRow(dialog);
  } else {
    ShowControl(dialog, IDC_CART_PROCEED, false);
    contents.cartHasItems = false;
  }
  ShowTotals(dialog, contents);
}

void OnGiftBox(HWND dialog, AccountState& account) {
  // Only a click that leaves the box ticked asks for confirmation. giftMode is kept in the
  // account, so the answer lasts beyond the dialog.
  if (IsDlgButtonChecked(dialog, IDC_CART_GIFT) != BST_CHECKED) return;
  const int answer = AppMessageBox(
      nullptr, dialog,
      "Important! Are you sure you want to purchase all items in this cart as a gift? Gift voucher "
      "codes for each product will be provided that you can give to a recipient to redeem.\r\n\r\n"
      "Please select OK to proceed as a gift purchase or Cancel to keep this as a regular purchase.",
      "Gift Cart Selected!", MB_OKCANCEL);
  if (answer == IDCANCEL) {
    CheckDlgButton(dialog, IDC_CART_GIFT, BST_UNCHECKED);
    account.giftMode = false;
  } else {
    account.giftMode = true;
  }
}

bool OnCartCommand(HWND dialog, CartDialogArgs& args, WPARAM command) {
  CartContents& contents = *args.contents;
  // The whole command word: only plain clicks act.
  switch (command) {
    case IDC_CART_REMOVE:
      OnRemove(dialog, contents);
      return true;
    case IDC_CART_PROCEED:
      // Proceed returns 1 only while the cart has items, so a cart emptied by Remove ends as if it
      // had been closed.
      EndDialog(dialog, contents.cartHasItems ? 1 : 0);
      return true;
    case IDC_CART_CLOSE:
    // IDCANCEL also arrives from the Escape key and from the title bar's close button.
    case IDCANCEL:
      EndDialog(dialog, 0);
      return true;
    case IDC_CART_GIFT:
      OnGiftBox(dialog, *args.account);
      return true;
    case IDC_CART_VIEW_ACCOUNT:
      // The account dialog, so that the billing address can be checked. An
      // update may change the tax rate, so the cart's tax follows it and the
      // totals are shown again.
      if (OpenAccountEditor(args.instance, dialog, *args.vendor, *args.account) == 1)
        RecomputeCartTax(*args.account, contents);
      // The totals are shown again even when the account was not updated.
      ShowTotals(dialog, contents);
      return true;
    default:
      return false;
  }
}

}  // namespace

int OpenCartDialog(const AppWindow& app, const VendorState& vendor, AccountState& account,
                   CartContents& contents, bool showGiftBox) {
  // An empty cart returns 0 at once, the same value as a closed dialog, without creating any
  // window.
  if (!contents.cartHasItems) return 0;
  CartDialogArgs args;
  args.instance = app.instance;
  args.vendor = &vendor;
  args.account = &account;
  args.contents = &contents;
  args.showGiftBox = showGiftBox;
  // Owned by the main window, which stays disabled meanwhile, so that the
  // cart cannot change under the dialog.
  return static_cast<int>(RunModalDialog(app.instance, IDD_CART, app.mainWindow, CartDialogProc,
                                         reinterpret_cast<LPARAM>(&args)));
}

INT_PTR CALLBACK CartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The pointer is stored before anything else because every later message reads it back from
    // DWLP_USER. Messages that arrive before WM_INITDIALOG find null and return FALSE.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    OnCartDialogInit(dialog, *reinterpret_cast<CartDialogArgs*>(lParam));
    return FALSE;  // the focus is on the list
  }
  auto* args = reinterpret_cast<CartDialogArgs*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!args) return FALSE;
  switch (message) {
    case WM_SHOWWINDOW:
      // wParam is nonzero when the dialog is being shown, so the gift warning appears each time
      // the dialog is shown in gift mode, before the cart is seen.
      if (wParam && args->account->giftMode) {
        AppMessageBox(nullptr, dialog,
                      "Important: You are operating in Gift Mode. All items in this cart will be "
                      "purchased as a gift with vouchers issued. If you do not want to purchase as a "
                      "gift, please exit the next screen, then cancel Gift Mode and start over.",
                      "Products Purchased as Gift!", MB_OK);
      }
      return FALSE;
    case WM_COMMAND:
      return OnCartCommand(dialog, *args, wParam) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}
