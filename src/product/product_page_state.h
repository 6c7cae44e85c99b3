// The right-hand panel of the main window: the product shown and its picture.
#pragma once

#include <string>

#include "product/drawn_image.h"
#include "product/selected_product.h"

struct ProductPageState {
  // The list row selected when the panel was last asked to show it.
  int listRowNow = 0;
  std::string productSupportUrl;
  SelectedProduct selected;
  DrawnImage productImage;  // drawn in control 1119 at (0, 0)
  DrawnImage logoImage;     // drawn at (10, 4) of the main window
};
