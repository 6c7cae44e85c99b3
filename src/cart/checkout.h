// Checkout of the cart: the card checkout dialog and the purchase request.
#pragma once

#include <string>

struct StoreSession;

// Runs checkout after the cart dialog; result receives the store's answer
// ("approved" for a purchase). 0 when checkout did not run. Checkout is not
// built yet: it returns 0.
int RunCheckout(StoreSession& session, std::string& result);
