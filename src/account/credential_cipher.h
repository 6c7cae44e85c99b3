// The transform that keeps the saved password out of plain sight in the
// registry: RC4 under a fixed key, written as upper-case hexadecimal. No
// window code, so it also builds natively.
#pragma once

#include <cstddef>
#include <string>

enum class CipherDirection { kEncipher, kDecipher };

// The longest text that is enciphered; longer input is cut.
const std::size_t kMaxCipherText = 1023;

// Encipher: the text up to its first NUL (at most 1023 bytes) as two
// upper-case hexadecimal digits per byte. Decipher: hexadecimal text (either
// letter case, a last odd digit ignored) back to the text up to its first
// NUL; empty when a digit pair is not hexadecimal.
std::string CredentialCipher(const std::string& text, CipherDirection direction);
