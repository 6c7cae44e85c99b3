// The cart, as far as the product panel needs it.
#pragma once

#include <string>

struct StoreSession;

// Number of occupied cart slots.
int CartCount(const StoreSession& session);

// 0 not in the cart; 1 in the cart; 2 in the cart with a bundle reference.
int CartState(const StoreSession& session, const std::string& productId);
