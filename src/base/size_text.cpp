/*
 * Turns a byte count written as text, in any base strtoll accepts with base 0, into the shell's
 * short size text; the result is empty for non-numbers, negatives or overflow.
 */
#include "base/size_text.h"

#include <windows.h>
#include <shlwapi.h>

#include <cerrno>
#include <cstdlib>

std::string SizeText(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long bytes = std::strtoll(start, &end, 0);
  if (end == start || errno == ERANGE || bytes < 0) return std::string();
  char size[20] = {};
  if (!StrFormatByteSize64A(bytes, size, sizeof size)) return std::string();
  return size;
}
