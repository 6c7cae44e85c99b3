// Stand-in until the cart is built: the cart is always empty.
#include "cart/cart.h"

int CartCount(const StoreSession& /*session*/) { return 0; }

int CartState(const StoreSession& /*session*/, const std::string& /*productId*/) { return 0; }
