// One blocking HTTP exchange with the store web server through WinINet.
#pragma once

#include <string>

// The form fragment most store requests carry right after their action.
extern const char clientVersionParams[];

class ServerRequest {
 public:
  // Result codes of Perform.
  enum Result { kDone = 0, kNoSession = 1, kNoConnection = 2, kNoRequest = 3 };

  // 1: HTTPS and POST; anything else: plain HTTP and GET.
  unsigned char secure = 0;
  // The full address, at most 255 characters.
  char url[256] = {};
  // The form body; sent with GET too.
  std::string body;
  // The reply body exactly as received, NUL bytes included.
  std::string response;
  long receivedBytes = 0;
  int hasData = 0;

  void SetUrl(const std::string& address);
  void SetBody(const std::string& text) { body = text; }
  // Runs the exchange to the end of the reply. The HTTP status is not looked
  // at: a reply body is a reply.
  int Perform();
  std::string ResponseText() const { return response; }
};
