/*
 * Turns a saved password into upper-case hexadecimal text and back by running RC4 with a fixed key
 * over its bytes. Encipher cuts the text at its first NUL and at kMaxCipherText, runs RC4, and
 * writes two hex digits per byte. Decipher reverses the hex step, runs the same RC4 pass, and cuts
 * again at the first NUL.
 */
#include "account/credential_cipher.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

const char kCipherKey[] = "Hq8vN4bs";
// Leaves out the terminating NUL, so only the key's characters cycle through the key schedule.
const std::size_t kCipherKeyLength = sizeof kCipherKey - 1;

// RC4 is its own inverse: the same pass enciphers and deciphers.
void Rc4(std::string& bytes) {
  // The state is rebuilt from the key on every call, so the same text always enciphers to the same
  // hex.
  std::array<std::uint8_t, 256> s;
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(kCipherKey[i % kCipherKeyLength]));
    std::swap(s[i], s[j]);
  }
  std::uint8_t i = 0;
  j = 0;
  for (char& byte : bytes) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ s[static_cast<std::uint8_t>(s[i] + s[j])]);
  }
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Encipher(const std::string& text) {
  // For example, a 2000-byte text keeps 1023 bytes and becomes 2046 hex digits.
  std::string bytes = text.substr(0, text.find('\0')).substr(0, kMaxCipherText);
  Rc4(bytes);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const std::uint8_t byte = static_cast<std::uint8_t>(c);
    // A byte 0x3A is written as '3' then 'A'.
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

std::string Decipher(const std::string& hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  // Stops while at least two digits remain, so a last odd digit is never read.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    const int high = HexDigitValue(hex[at]);
    const int low = HexDigitValue(hex[at + 1]);
    // Only this program writes the value; anything else is not a password.
    if (high < 0 || low < 0) return std::string();
    bytes += static_cast<char>(high * 16 + low);
  }
  Rc4(bytes);
  // The NUL cut drops any bytes after an embedded NUL that the deciphered text contains.
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

std::string CredentialCipher(const std::string& text, CipherDirection direction) {
  return direction == CipherDirection::kEncipher ? Encipher(text) : Decipher(text);
}
