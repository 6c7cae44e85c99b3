// Fixed-width NUL-terminated text fields, the records' fields: every copy
// into one is bounded. No window code, so it also builds natively.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Copies text into a fixed-width NUL-terminated field, cut to width - 1.
template <std::size_t Width>
void CopyField(char (&field)[Width], const std::string& text) {
  static_assert(Width > 0, "a field holds at least its terminator");
  const std::size_t length = text.size() < Width - 1 ? text.size() : Width - 1;
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, Width - length);
}

// The text of a fixed-width field, up to its first NUL (or its whole width).
template <std::size_t Width>
std::string FieldText(const char (&field)[Width]) {
  const void* end = std::memchr(field, 0, Width);
  return std::string(field, end ? static_cast<const char*>(end) - field : Width);
}
