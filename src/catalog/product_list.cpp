#include <windows.h>
#include <commctrl.h>

#include <set>

#include "account/account.h"
#include "base/controls.h"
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

// The entries of combo 1151, read once per fill. The combo's own search
// ignores letter case; categories are compared exactly.
std::set<std::string> ComboEntries(HWND combo) {
  std::set<std::string> entries;
  const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) entries.insert(ComboEntryText(combo, i));
  return entries;
}

// Appends name to the combo unless an entry has exactly that text.
void AddCategory(HWND combo, std::set<std::string>& entries, const std::string& name) {
  if (!entries.insert(name).second) return;
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// Selects and focuses the first row, once the list is filled: the list's
// item-changed notification then shows that row's product in the panel,
// which sets selectedProduct to it. Without a row the panel keeps what it
// shows.
void SelectFirstRow(CatalogState& catalog, HWND list) {
  if (ListView_GetItemCount(list) == 0) {
    if (catalog.selectedProduct >= static_cast<int>(catalog.products.size())) catalog.selectedProduct = -1;
    return;
  }
  catalog.shownListItem = -1;
  SetFocus(list);
  ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

}  // namespace

void FillProductList(HWND window, CatalogState& catalog, const AccountState& account,
                     const std::string& filter) {
  const HWND list = GetDlgItem(window, IDC_PRODUCT_LIST);
  const HWND combo = GetDlgItem(window, IDC_CATEGORY_FILTER);
  const std::vector<ProductListEntry> entries = PlanProductList(
      catalog.products, filter,
      [&account](const std::string& productId) { return FindPurchase(account, productId, nullptr); });

  // Drawn once when filled, not after every row.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  ListView_SetItemCount(list, static_cast<int>(entries.size()));
  std::set<std::string> categories = ComboEntries(combo);
  int position = 0;
  for (const ProductListEntry& entry : entries) {
    if (entry.shown) {
      LVITEMA item = {};
      item.mask = LVIF_TEXT;
      item.iItem = position;
      item.pszText = const_cast<char*>(entry.productText.c_str());
      const int inserted =
          static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
      if (inserted >= 0) {
        SetItemText(list, inserted, 1, entry.categoryText);
        SetItemText(list, inserted, 2, entry.priceText);
      }
    }
    ++position;
    AddCategory(combo, categories, entry.categoryText);
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  SelectFirstRow(catalog, list);
}
