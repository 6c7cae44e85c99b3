/*
 * Decodes application/x-www-form-urlencoded text into an ordered list of name/value pairs and
 * answers lookups on it. parse splits and decodes once; has, get and getAll then scan pairs_
 * linearly in insertion order, so duplicate names are all kept and get returns the first of them.
 */
#include "form.h"

namespace storesim {

namespace {
// Returns -1 for any character that is not a hexadecimal digit, which makes formDecode keep a "%"
// escape as plain text.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string formDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // Both digits must exist and be valid: "%41" gives 4 * 16 + 1 = 65, 'A', and i skips the two
      // digits. A decoded "%2B" stays "+" because each byte is decoded only once.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

Form Form::parse(const std::string& text) {
  Form f;
  size_t start = 0;
  // The "<=" lets the text after the last "&" be read as a pair; an empty text yields one empty
  // pair, which is skipped.
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string::npos) amp = text.size();
    std::string pair = text.substr(start, amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      if (eq == std::string::npos)
        f.pairs_.emplace_back(formDecode(pair), "");
      else
        f.pairs_.emplace_back(formDecode(pair.substr(0, eq)), formDecode(pair.substr(eq + 1)));
    }
    // Past the end after the final pair, which ends the loop.
    start = amp + 1;
  }
  return f;
}

bool Form::has(const std::string& name) const {
  for (const auto& p : pairs_)
    if (p.first == name) return true;
  return false;
}

std::string Form::get(const std::string& name, const std::string& fallback) const {
  for (const auto& p : pairs_)
    if (p.first == name) return p.second;
  return fallback;
}

std::vector<std::string> Form::getAll(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& p : pairs_)
    if (p.first == name) out.push_back(p.second);
  return out;
}

}  // namespace storesim
