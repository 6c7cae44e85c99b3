// Money as the store and the cart write it: amounts with two decimals and
// "." as the point, counts, and the prices the store may send. No window
// code, so it also builds natively.
#pragma once

#include <string>

// floor(x * 100 + 0.5) / 100: halves round up.
double RoundToCents(double x);
// Two decimals, "." as the point, no grouping, "-" for negative amounts.
std::string AmountText(double x);
std::string CountText(long long n);
// The C library's text to number: the leading decimal number, 0 when none.
double TextToNumber(const std::string& text);
// The tax text of a price text at a tax rate text.
std::string TaxText(const std::string& price, const std::string& taxRate);
// A price the store may send: a number read from the whole text, non-zero
// or beginning with "0".
bool IsPriceText(const std::string& text);

// The highest amount a shop charges: a money text of 12 characters.
const double kMaxStorePrice = 999999999.99;
// A price the cart may charge: a decimal number written with digits (an
// exponent allowed), neither negative nor above kMaxStorePrice once rounded
// to cents. Zero is a price; "inf", "nan", "-5", "1e999" and words are not.
bool IsStorePrice(const std::string& text);
// A store price as the cart holds it, two decimals ("10" gives "10.00");
// empty when the text is not a store price.
std::string StorePriceText(const std::string& text);
// What a product costs on its own: the sale price when it is a store price
// below the list price, else the list price; two decimals, empty when the
// list price is not a store price.
std::string AlonePrice(const std::string& listPrice, const std::string& salePrice);
