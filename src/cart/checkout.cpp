#include "cart/checkout.h"

int RunCheckout(StoreSession& /*session*/, std::string& /*result*/) { return 0; }
