// The product page of the main window: the panel for the selected row, with
// the cart's and the downloads' parts of it.
#pragma once

struct StoreSession;

// Shows the product of the first selected row of list 1118: the panel, then
// the shown product's place in the cart and, for an owned product, its files.
void ShowProductPage(StoreSession& session);

// The panel again for the product now selected, even when it shows that row.
void ShowProductPageAgain(StoreSession& session);
