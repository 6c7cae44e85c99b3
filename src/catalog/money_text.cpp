#include "catalog/money_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

double RoundToCents(double x) { return std::floor(x * 100 + 0.5) / 100; }

std::string AmountText(double x) {
  const int length = std::snprintf(nullptr, 0, "%.2f", x);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), "%.2f", x);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string CountText(long long n) { return std::to_string(n); }

double TextToNumber(const std::string& text) { return std::atof(text.c_str()); }

std::string TaxText(const std::string& price, const std::string& taxRate) {
  return AmountText(RoundToCents(TextToNumber(price) * TextToNumber(taxRate)));
}

bool IsPriceText(const std::string& text) {
  if (text.empty()) return false;
  std::istringstream in(text);
  double value = 0;
  in >> value;
  const bool wholeText = in.eof() || in.fail();
  if (in.fail()) value = 0;
  return wholeText && (value != 0 || text[0] == '0');
}
