// The download worker's request to a file server, made in WinINet's
// asynchronous mode so that every wait of the worker also ends when the
// download is cancelled: a stalled read, a request never answered and a
// connect that never completes all end at once. (Closing the request handle
// from the window thread does not do it under Wine: a blocked call keeps
// its handle until it returns, by the receive time-out.)
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstddef>
#include <string>

#include "base/win_handles.h"

enum class CallOutcome { kDone, kFailed, kCanceled };

class AsyncRequest {
 public:
  // memoryBytes: room for what is read; cancel: the event that ends every wait.
  AsyncRequest(std::size_t memoryBytes, HANDLE cancel);
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;
  // Closes the request. A call left waiting may still complete afterwards
  // into this request's memory, so the memory goes only once WinINet says
  // the request handle is closed.
  ~AsyncRequest();

  // Opens the request on a connection of a session opened with
  // INTERNET_FLAG_ASYNC; false when it cannot be made.
  bool Open(HINTERNET connection, const std::string& path, DWORD flags);
  HINTERNET handle() const { return request_.get(); }
  // The memory reads go to (memoryBytes of it).
  char* memory() const;

  CallOutcome Send(const std::string& headers);
  // Reads up to size bytes to into, which lies in memory(); received is 0
  // unless the read is done.
  CallOutcome Read(char* into, DWORD size, DWORD& received);

 private:
  struct Shared;
  static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD);
  CallOutcome Await(BOOL returned);

  Shared* shared_;
  HANDLE cancel_;
  InternetHandle request_;
};
