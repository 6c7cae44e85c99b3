/*
 * Parses the store's notice reply and decides whether to show it. ReadNotificationReply cuts the
 * reply at its first NUL and splits off a 10-character number field with its blanks removed.
 * ShouldShowNotice needs that number to parse and to exceed the stored hidden number.
 */
#include "notices/notification_reply.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "net/reply_text.h"

int ReadNotificationReply(const std::string& reply, std::string& id, std::string& text) {
  const std::string shown = reply.substr(0, std::min(reply.size(), std::strlen(reply.c_str())));
  if (shown.size() < kNoticeNumberWidth) {
    text.clear();
    return 0;
  }
  id = shown.substr(0, kNoticeNumberWidth);
  id.erase(std::remove(id.begin(), id.end(), ' '), id.end());
  text = shown.substr(kNoticeNumberWidth);
  return 1;
}

bool NoticeNumber(const std::string& id, int& number) {
  try {
    number = ParseInt32(id);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ShouldShowNotice(const std::string& id, const std::string& text, const std::string& stored) {
  int number = 0;
  if (!NoticeNumber(id, number)) return false;
  return number > LenientInt32(stored) && !text.empty();
}
