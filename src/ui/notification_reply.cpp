/*
 * Parses the notice reply, a fixed-width number field followed by the notice text, and decides
 * whether a notice is newer than the hidden one.
 */
#include "ui/notification_reply.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "net/reply_text.h"

int ReadNotificationReply(const std::string& reply, std::string& id, std::string& text) {
  // The reply is cut at its first NUL byte.
  const std::string shown = reply.substr(0, std::min(reply.size(), std::strlen(reply.c_str())));
  if (shown.size() < kNoticeNumberWidth) {
    text.clear();
    return 0;
  }
  id = shown.substr(0, kNoticeNumberWidth);
  // Example: "  12" becomes "12".
  id.erase(std::remove(id.begin(), id.end(), ' '), id.end());
  text = shown.substr(kNoticeNumberWidth);
  return 1;
}

bool NoticeNumber(const std::string& id, int& number) {
  std::size_t i = 0;
  while (i < id.size() && std::isspace(static_cast<unsigned char>(id[i]))) ++i;
  bool negative = false;
  if (i < id.size() && (id[i] == '+' || id[i] == '-')) negative = id[i++] == '-';
  long long value = 0;
  bool digits = false;
  for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) {
    digits = true;
    value = value * 10 + (id[i] - '0');
    // Capped at INT_MAX + 1 so that "-2147483648" is still accepted. Trailing text after the
    // digits is ignored, so "12abc" reads as 12.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) value = -value;
  if (!digits || value > INT_MAX || value < INT_MIN) return false;
  number = static_cast<int>(value);
  return true;
}

bool ShouldShowNotice(const std::string& id, const std::string& text, const std::string& stored) {
  int number = 0;
  if (!NoticeNumber(id, number)) return false;
  // Example: a stored "12" hides notice 12 but shows notice 13.
  return number > LenientInt32(stored) && !text.empty();
}
