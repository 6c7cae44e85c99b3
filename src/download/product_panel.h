// The right-hand panel of the main window: the product chosen in the list.
#pragma once

struct StoreSession;

// Fills the panel for the first selected row of list 1118: texts, buttons,
// the owned-product layout or the shopping layout, and the picture.
void ShowProductPanel(StoreSession& session);

// Shows file status 1154 for a product with several files, otherwise 1124,
// and hides the other.
void ShowFileStatusControl(const StoreSession& session);
