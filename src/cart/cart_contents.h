// What the customer has chosen to buy, and the totals the cart dialog works
// out for checkout.
#pragma once

#include <string>

#include "cart/cart_rules.h"

struct CartContents {
  // The cart's slots in list order. cartHasItems is set by an add and
  // cleared when the cart is left empty.
  CartSlots cart{};
  bool cartHasItems = false;
  double cartTotal = 0;
  std::string cartTaxText;
  // The account it was filled for (AccountState::accountNumber).
  int accountNumber = 0;
};
