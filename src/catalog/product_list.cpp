#include <windows.h>
#include <commctrl.h>

#include "account/account.h"
#include "app/store_session.h"
#include "catalog/catalog.h"
#include "catalog/product_list_plan.h"
#include "resource.h"

namespace {

void SetItemText(HWND list, int item, int column, const std::string& text) {
  LVITEMA cell = {};
  cell.iSubItem = column;
  cell.pszText = const_cast<char*>(text.c_str());
  SendMessageA(list, LVM_SETITEMTEXTA, item, reinterpret_cast<LPARAM>(&cell));
}

// The combo's own search ignores letter case; categories are compared exactly.
bool ComboHoldsExactly(HWND combo, const std::string& name) {
  const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, i, 0);
    if (length == CB_ERR || static_cast<std::size_t>(length) != name.size()) continue;
    std::string entry(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&entry[0]));
    entry.resize(static_cast<std::size_t>(length));
    if (entry == name) return true;
  }
  return false;
}

}  // namespace

void AddCategory(StoreSession& session, const std::string& name) {
  const HWND combo = GetDlgItem(session.mainWindow, IDC_CATEGORY_FILTER);
  if (!ComboHoldsExactly(combo, name))
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  session.shownListItem = -1;
  session.selectedProduct = 0;
  const HWND list = GetDlgItem(session.mainWindow, IDC_PRODUCT_LIST);
  SetFocus(list);
  ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void FillProductList(StoreSession& session, const std::string& filter) {
  const HWND list = GetDlgItem(session.mainWindow, IDC_PRODUCT_LIST);
  ListView_DeleteAllItems(list);
  const std::vector<ProductListEntry> entries = PlanProductList(
      session.products, filter,
      [&session](const std::string& productId) { return FindPurchase(session, productId, nullptr); });
  int position = 0;
  for (const ProductListEntry& entry : entries) {
    if (entry.shown) {
      LVITEMA item = {};
      item.mask = LVIF_TEXT;
      item.iItem = position;
      item.pszText = const_cast<char*>(entry.productText.c_str());
      const int inserted = static_cast<int>(
          SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
      if (inserted >= 0) {
        SetItemText(list, inserted, 1, entry.categoryText);
        SetItemText(list, inserted, 2, entry.priceText);
      }
    }
    ++position;
    AddCategory(session, entry.categoryText);
  }
}
