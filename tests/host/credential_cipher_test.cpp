/*
 * Checks CredentialCipher, which turns text into upper-case hex for storage and back again.
 * Encipher and Decipher wrap its two directions. The tests pin fixed reference outputs and run
 * round trips for every length up to kMaxCipherText. They also cover lenient decoding of stored
 * text and the limits on input.
 */
#include "account/credential_cipher.h"

#include <gtest/gtest.h>

namespace {

std::string Encipher(const std::string& text) { return CredentialCipher(text, CipherDirection::kEncipher); }
std::string Decipher(const std::string& text) { return CredentialCipher(text, CipherDirection::kDecipher); }

// Repeated calls give the same output, and empty text enciphers to empty.
TEST(CredentialCipher, StoredTextIsUpperCaseHexAndAlwaysTheSame) {
  // Reference values computed with an independent RC4 under the key "Hq8vN4bs".
  EXPECT_EQ(Encipher("password"), "C5FB3469C0948A7B");
  EXPECT_EQ(Encipher("Tailwind88"), "E1BE59E2D9BDF93518C4");
  EXPECT_EQ(Encipher("password"), Encipher("password"));
  EXPECT_EQ(Encipher(""), "");
}

TEST(CredentialCipher, RoundTripForEveryLengthUpTo1023) {
  std::string text;
  for (std::size_t length = 1; length <= kMaxCipherText; ++length) {
    // The remainder modulo 255 lies in 0..254, and adding 1 moves every byte into 1..255, so no
    // zero byte cuts the text short.
    text += static_cast<char>(1 + (length * 131) % 255);  // every byte value but 0
    const std::string stored = Encipher(text);
    // Each input byte becomes exactly two hex digits.
    ASSERT_EQ(stored.size(), 2 * length);
    ASSERT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << length;
    ASSERT_EQ(Decipher(stored), text) << length;
  }
}

TEST(CredentialCipher, ReadsWhatTheRegistryMayHold) {
  const struct {
    const char* name;
    std::string stored;
    std::string text;
  } cases[] = {
      {"lower-case digits", "c5bdf27491ddab22", "password"},
      {"odd length ignores the last digit", "C58F35F9B64D29137", "password"},
      {"odd length loses a byte", "C5BE43FDD9BBE53", "passwor"},
      {"single digit", "C", ""},
      {"ends at the first zero byte", "D4DF4142", "a"},
      {"not hexadecimal", "C5BE43FDD9BBE5ZZ", ""},
      {"blank inside", "C5 E43FD", ""},
      {"empty", "", ""},
  };
  // Decoding accepts lower-case digits and drops a trailing odd digit. Any character that is not
  // hex, a blank included, gives empty text.
  for (const auto& c : cases) EXPECT_EQ(Decipher(c.stored), c.text) << c.name;
}

TEST(CredentialCipher, EnciphersUpTo1023BytesAndStopsAtAZeroByte) {
  // Input past kMaxCipherText bytes is cut, so 2000 bytes give twice that many digits.
  EXPECT_EQ(Encipher(std::string(2000, 'x')).size(), 2 * kMaxCipherText);
  // Only the bytes before a zero byte are enciphered.
  EXPECT_EQ(Encipher(std::string("pass\0word", 9)), Encipher("pass"));
}

}  // namespace
