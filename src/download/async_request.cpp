#include "download/async_request.h"

#include <atomic>
#include <vector>

// What a call in flight may still use after the worker has given up on it.
// Held by the worker and, once the request is open, by WinINet until it
// reports the handle closed.
struct AsyncRequest::Shared {
  explicit Shared(std::size_t bytes)
      : memory(bytes), completed(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
  void Release() {
    if (--holders == 0) delete this;
  }

  std::vector<char> memory;
  EventHandle completed;
  INTERNET_ASYNC_RESULT result = {};
  // A read's buffer and, once it is done, its byte count.
  INTERNET_BUFFERSA read = {};
  std::string headers;
  std::atomic<int> holders{1};
};

void CALLBACK AsyncRequest::OnStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information, DWORD) {
  auto* const shared = reinterpret_cast<Shared*>(context);
  if (!shared) return;
  if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
    shared->result = *static_cast<const INTERNET_ASYNC_RESULT*>(information);
    SetEvent(shared->completed.get());
  } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
    // The last word about this handle.
    shared->Release();
  }
}

AsyncRequest::AsyncRequest(std::size_t memoryBytes, HANDLE cancel)
    : shared_(new Shared(memoryBytes)), cancel_(cancel) {}

AsyncRequest::~AsyncRequest() {
  request_.reset();
  shared_->Release();
}

bool AsyncRequest::Open(HINTERNET connection, const std::string& path, DWORD flags) {
  if (!shared_->completed) return false;
  request_.reset(HttpOpenRequestA(connection, nullptr, path.c_str(), nullptr, nullptr, nullptr, flags,
                                  reinterpret_cast<DWORD_PTR>(shared_)));
  if (!request_) return false;
  if (InternetSetStatusCallbackA(request_.get(), OnStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
    request_.reset();
    return false;
  }
  ++shared_->holders;
  return true;
}

char* AsyncRequest::memory() const { return shared_->memory.data(); }

CallOutcome AsyncRequest::Await(BOOL returned) {
  if (returned) return CallOutcome::kDone;
  if (GetLastError() != ERROR_IO_PENDING) return CallOutcome::kFailed;
  const HANDLE waits[] = {shared_->completed.get(), cancel_};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return CallOutcome::kCanceled;
  return shared_->result.dwResult ? CallOutcome::kDone : CallOutcome::kFailed;
}

CallOutcome AsyncRequest::Send(const std::string& headers) {
  // Kept with the request: the call may read them after it has returned.
  shared_->headers = headers;
  return Await(HttpSendRequestA(request_.get(), shared_->headers.c_str(),
                                static_cast<DWORD>(shared_->headers.size()), nullptr, 0));
}

CallOutcome AsyncRequest::Read(char* into, DWORD size, DWORD& received) {
  // InternetReadFileExA, not InternetReadFile: Wine's InternetReadFile
  // clears the caller's count after queueing a read, which may by then have
  // completed and set it.
  INTERNET_BUFFERSA& read = shared_->read;
  read = {};
  read.dwStructSize = sizeof read;
  read.lpvBuffer = into;
  read.dwBufferLength = size;
  const CallOutcome outcome =
      Await(InternetReadFileExA(request_.get(), &read, IRF_ASYNC, reinterpret_cast<DWORD_PTR>(shared_)));
  received = outcome == CallOutcome::kDone ? read.dwBufferLength : 0;
  return outcome;
}
