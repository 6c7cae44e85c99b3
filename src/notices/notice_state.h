// The store's notice, asked for once at the first paint.
#pragma once

#include <string>

struct NoticeState {
  bool noticeCheckDone = false;
  std::string notificationId;
  std::string notificationText;
};
