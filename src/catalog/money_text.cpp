/*
 * Formats and checks money texts. RoundToCents and AmountText make two-decimal amounts.
 * IsPriceText accepts any number that reads through the whole text. IsStorePrice checks a stricter
 * grammar before strtod is trusted, and StorePriceText and AlonePrice build on it.
 */
#include "catalog/money_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// 0.125 gives floor(13) / 100 = 0.13; -0.125 gives floor(-12) / 100 = -0.12, so negative halves
// also go up.
double RoundToCents(double x) { return std::floor(x * 100 + 0.5) / 100; }

std::string AmountText(double x) {
  // The first call only measures; the buffer gets room for the NUL, which the resize then drops.
  const int length = std::snprintf(nullptr, 0, "%.2f", x);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%.2f", x);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string CountText(long long n) { return std::to_string(n); }

double TextToNumber(const std::string& text) { return std::atof(text.c_str()); }

std::string TaxText(const std::string& price, const std::string& taxRate) {
  // Price "10" at rate "0.075" gives 0.75, written as "0.75".
  return AmountText(RoundToCents(TextToNumber(price) * TextToNumber(taxRate)));
}

bool IsPriceText(const std::string& text) {
  if (text.empty()) return false;
  std::istringstream in(text);
  double value = 0;
  in >> value;
  // "12abc" stops before "a" with neither eof nor fail, so it is refused. "abc" fails, and value
  // is then forced to 0, which passes only when the text begins with "0".
  const bool wholeText = in.eof() || in.fail();
  if (in.fail()) value = 0;
  return wholeText && (value != 0 || text[0] == '0');
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with an optional fraction and exponent: what strtod reads as a
// decimal number, without sign, blanks, hexadecimal or words.
bool IsDecimalNumber(const std::string& text) {
  std::size_t at = 0;
  std::size_t digits = 0;
  while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && IsDigit(text[at])) ++at, ++digits;
  }
  // Digits on either side of the point count, so ".5" and "5." pass and "." alone does not.
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponentStart = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    // An "e" needs digits after it: "1e" and "1e+" are refused.
    if (at == exponentStart) return false;
  }
  return at == text.size();
}

}  // namespace

bool IsStorePrice(const std::string& text) {
  if (!IsDecimalNumber(text)) return false;
  const double value = std::strtod(text.c_str(), nullptr);
  // The limit is tested after rounding, so "999999999.994" passes. "1e999" reads as infinity and
  // is refused.
  return std::isfinite(value) && value >= 0 && RoundToCents(value) <= kMaxStorePrice;
}

std::string StorePriceText(const std::string& text) {
  if (!IsStorePrice(text)) return std::string();
  return AmountText(RoundToCents(std::strtod(text.c_str(), nullptr)));
}

std::string AlonePrice(const std::string& listPrice, const std::string& salePrice) {
  const std::string list = StorePriceText(listPrice);
  const std::string sale = StorePriceText(salePrice);
  if (list.empty() || sale.empty()) return list;
  // List "10" with sale "8.5" gives "10.00" and "8.50", so "8.50" is returned.
  return TextToNumber(sale) < TextToNumber(list) ? sale : list;
}
