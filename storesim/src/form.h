// Lenient decoding of application/x-www-form-urlencoded texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace storesim {

// "+" becomes a space, "%XX" (either letter case) the byte XX; a "%" not followed
// by two hexadecimal digits is kept as it is.
std::string formDecode(const std::string& text);

class Form {
 public:
  Form() = default;
  // Splits at "&", each pair at its first "="; a pair without "=" has an empty value.
  // Empty pairs are skipped. Names and values are decoded.
  static Form parse(const std::string& text);

  bool has(const std::string& name) const;
  // Value of the first pair with this name, empty when absent.
  std::string get(const std::string& name, const std::string& fallback = "") const;
  std::vector<std::string> getAll(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace storesim
