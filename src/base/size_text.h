// A byte count as the shell writes it in short ("1.00 MB").
#pragma once

#include <string>

// A byte count in text (read as strtoll reads it with base 0) as the shell's
// short size text ("1.00 MB"); empty when the text holds no count, a
// negative one or one beyond 64 bits.
std::string SizeText(const std::string& text);
