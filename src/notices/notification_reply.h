// The store's notice reply and the rule that decides whether it is shown.
// No window code here, so it also builds natively.
#pragma once

#include <string>

// The notice number takes the reply's first 10 characters.
const std::size_t kNoticeNumberWidth = 10;

// Reads a notice reply (taken up to its first NUL byte). With at least 10
// characters: id = those characters with every blank (code 32) removed,
// text = the rest, and 1. Otherwise 0: text is emptied and id left as it was.
int ReadNotificationReply(const std::string& reply, std::string& id, std::string& text);

// The notice number: leading white space, a sign, then decimal digits up to
// the first other character. False when there are no digits or the number
// does not fit 32 bits.
bool NoticeNumber(const std::string& id, int& number);

// Whether the notice is shown: its number is greater than the stored one
// (absent, empty or non-numeric counts as 0) and its text is not empty.
bool ShouldShowNotice(const std::string& id, const std::string& text, const std::string& stored);
