// Reply texts and form bodies: splitting at a separator byte, form encoding,
// and number texts. No window code here, so it also builds natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed_field.h"

// The pieces of text between occurrences of separator; k separators give
// k + 1 pieces, empty ones included.
std::vector<std::string> SplitText(const std::string& text, char separator);

// Whether text begins with prefix; status words are compared exactly.
bool StartsWith(const std::string& text, const char* prefix);

// The same, with ASCII letters compared regardless of case (logins, country
// names).
bool BeginsWithIgnoringCase(const std::string& text, const std::string& prefix);
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

// Encodes a value for an application/x-www-form-urlencoded body. Bytes are
// taken as they are (ANSI code page); no UTF-8 conversion.
std::string FormEncode(const std::string& value);
// FormEncode appended to out, with no text of its own in between (the card
// number goes into the purchase body this way). At most 3 bytes per byte.
void AppendFormEncoded(std::string& out, const std::string& value);

// The customer's e-mail address or password for a request body: "+", "%",
// "&", "=" and bytes outside printable ASCII become "%" and two hexadecimal
// digits, so the store's form decoder reads the value back unchanged; every
// other character goes as it stands.
std::string EscapeCredential(const std::string& value);

std::string Int64Text(std::int64_t value);
std::string UInt64Text(std::uint64_t value);
// Like std::stoi: throws std::invalid_argument without digits and
// std::out_of_range when the value does not fit 32 bits.
int ParseInt32(const std::string& text);
// Never fails, like atoi: leading blanks and a sign, digits up to the first
// non-digit, 0 when there are none; clamped to the 32-bit range.
int LenientInt32(const std::string& text);
