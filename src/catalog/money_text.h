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
