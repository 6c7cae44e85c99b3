/*
 * Helpers for building request bodies and reading store replies: splitting at a separator, prefix
 * and equality tests, two percent encodings and number conversions. FormEncode writes blanks as
 * "+" and lowercase hex, while EscapeCredential keeps blanks and writes uppercase hex. Apart from
 * the constant version fragment, nothing is shared between calls.
 */
#include "net/reply_text.h"

#include <cctype>
#include <climits>
#include <stdexcept>

#include "net/server_request.h"

// Declared with the request client; defined here so that window-free form
// bodies can carry it too.
const char clientVersionParams[] = "&version=2.11&qs=2";

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // "a||b" gives "a", "" and "b"; an empty text gives one empty piece.
  for (std::size_t found = text.find(separator); found != std::string::npos;
       found = text.find(separator, start)) {
    pieces.emplace_back(text, start, found - start);
    start = found + 1;
  }
  pieces.emplace_back(text, start);
  return pieces;
}

bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so it never starts with it.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool BeginsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  // Equal lengths together with a matching prefix mean the whole texts match.
  return a.size() == b.size() && BeginsWithIgnoringCase(a, b);
}

std::string FormEncode(const std::string& value) {
  std::string encoded;
  // Three bytes out per byte in is the worst case.
  encoded.reserve(value.size() * 3);
  AppendFormEncoded(encoded, value);
  return encoded;
}

void AppendFormEncoded(std::string& out, const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // isalnum may accept bytes above 0x7F in some locales; the extra test percent-encodes them.
    if (std::isalnum(byte) && byte < 0x80) {
      out += c;
    } else if (std::strchr("-_.!~*'()", c) && c != '\0') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // '/' (0x2F) becomes "%2f".
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

std::string EscapeCredential(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool printable = byte >= 0x20 && byte < 0x7F;
    // "a+b" becomes "a%2Bb"; a blank is printable and stays a blank.
    if (printable && c != '+' && c != '%' && c != '&' && c != '=') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    }
  }
  return escaped;
}

std::string Int64Text(std::int64_t value) { return std::to_string(value); }

std::string UInt64Text(std::uint64_t value) { return std::to_string(value); }

int ParseInt32(const std::string& text) { return std::stoi(text, nullptr, 10); }

int LenientInt32(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after every digit, so value never overflows: "-2147483648" reaches 2147483648 and
    // returns INT_MIN, and "12ab" gives 12.
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}
