#include "download/download_engine.h"

#include <wininet.h>

#include <memory>

#include "download/async_request.h"
#include "download/download_files.h"
#include "download/download_status.h"
#include "download/overlapped_writer.h"
#include "net/store_address.h"

namespace {

const char kUserAgent[] = "Kestrum 3/0";
const DWORD kChunkBytes = 10240;
// A buffer is written once it holds a megabyte; it has room for one more chunk.
const std::size_t kWriteBytes = 1024 * 1024;
const std::size_t kBufferBytes = kWriteBytes + kChunkBytes;
const std::size_t kMaxUrl = 255;
const std::size_t kMinArgument = 4;
const char kResultDone[] = "Data has been downloaded";
// The status of a download cancelled before the file server answered.
const char kCanceledBeforeAnswer[] = "0|0|0|0|";

std::atomic<DWORD> receiveTimeout{30000};

// What the worker is given when it starts: its own copies, never the window thread's state.
struct WorkerOrder {
  std::string url;
  std::string localPath;
  std::uint64_t expectedSize = 0;
  DWORD receiveTimeout = 0;
  // What the first attempt learnt of the file; unknown for a fresh start.
  FileIdentity first;
  // Set by Cancel: ends whatever the worker waits for on the file server.
  HANDLE cancel = nullptr;
};

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string DecimalSeparator() {
  char separator[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) <= 1) return ".";
  return separator;
}

std::string QueryText(HINTERNET request, DWORD what) {
  char text[1001] = {};
  DWORD size = sizeof text - 1;
  if (!HttpQueryInfoA(request, what, text, &size, nullptr)) return std::string();
  return std::string(text, size < sizeof text ? size : sizeof text - 1);
}

ServerAnswer ReadServerAnswer(HINTERNET request) {
  ServerAnswer answer;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    answer.status = status;
  // As text, so that files beyond 4 GB keep their length.
  std::uint64_t length = 0;
  if (ReadByteCount(QueryText(request, HTTP_QUERY_CONTENT_LENGTH), length)) answer.contentLength = length;
  answer.contentRange = QueryText(request, HTTP_QUERY_CONTENT_RANGE);
  answer.etag = QueryText(request, HTTP_QUERY_ETAG);
  answer.lastModified = QueryText(request, HTTP_QUERY_LAST_MODIFIED);
  return answer;
}

void Fail(DownloadJob& job, const std::string& text) {
  job.resultText = text;
  job.PublishStatus(text);
}

void EndCanceled(DownloadJob& job, const std::string& lastStatus) {
  job.PublishStatus(BoundedStatus(lastStatus + kStateCanceled));
  job.resultText = kStateCanceled;
}

// The transfer itself; returns with every handle closed.
void Transfer(DownloadJob& job, const WorkerOrder& order) {
  const bool existed = FileExists(order.localPath);
  // Delete sharing lets a cancelled or abandoned partial file be removed
  // while this worker still has it open. Overlapped: the disk writes run
  // while the next chunk is read.
  FileHandle localFile(CreateFileA(order.localPath.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  if (!localFile) {
    Fail(job, kErrorLocalFile);
    return;
  }
  LARGE_INTEGER end = {};
  if (existed && !GetFileSizeEx(localFile.get(), &end)) {
    Fail(job, kErrorLocalFile);
    return;
  }
  std::uint64_t startOffset = existed ? static_cast<std::uint64_t>(end.QuadPart) : 0;
  job.bytesDone = 0;
  job.resultText.clear();

  const UrlParts parts = SplitUrl(order.url);
  // Asynchronous, so that Cancel ends any wait for the file server (async_request.h).
  InternetHandle internet(
      InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC));
  if (!internet) {
    Fail(job, kErrorInternet);
    return;
  }
  const INTERNET_PORT port =
      static_cast<INTERNET_PORT>(parts.port != 0 ? parts.port : INTERNET_DEFAULT_HTTP_PORT);
  InternetHandle connection(InternetConnectA(internet.get(), parts.host.c_str(), port, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) {
    Fail(job, std::to_string(GetLastError()) + kErrorHostName);
    return;
  }
  // The request is made on this connection, so that it waits for the file
  // server no longer than the receive time-out.
  DWORD timeout = order.receiveTimeout;
  InternetSetOptionA(connection.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);

  FileIdentity first = order.first;
  std::string headers = RangeHeaders(startOffset, first);
  // Reads go straight into the writer's two buffers, which the request keeps.
  // A second request, when the first answer cannot follow the part on disk,
  // is a new one: the first's memory stays with it until WinINet lets go.
  std::unique_ptr<AsyncRequest> request;
  TransferPlan plan;
  for (;;) {
    request = std::make_unique<AsyncRequest>(2 * kBufferBytes, order.cancel);
    if (!request->Open(connection.get(), parts.path, INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD)) {
      Fail(job, kErrorHostUrl);
      return;
    }
    switch (request->Send(headers)) {
      case CallOutcome::kDone:
        break;
      case CallOutcome::kCanceled:
        EndCanceled(job, kCanceledBeforeAnswer);
        return;
      case CallOutcome::kFailed:
        Fail(job, kErrorHostUrl);
        return;
    }
    InternetSetOptionA(request->handle(), INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    plan = PlanTransfer(ReadServerAnswer(request->handle()), startOffset, order.expectedSize, first);
    if (!plan.askAgainWhole || startOffset == 0) break;
    // The answer cannot follow the part on disk (another build, or a part
    // that does not say where it begins): the part goes, and the file is
    // asked for whole.
    const LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(localFile.get(), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(localFile.get())) {
      Fail(job, kErrorWrite);
      return;
    }
    startOffset = 0;
    first = FileIdentity();
    headers.clear();
  }
  if (!plan.ok) {
    Fail(job, plan.errorText);
    return;
  }
  // A retry goes on only with the file the first attempt learnt of.
  if (!order.first.known) job.firstAnswer = plan.identity;
  if (plan.restartFromZero) {
    // The server sent the whole file: the partial one would be doubled.
    const LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(localFile.get(), zero, nullptr, FILE_BEGIN) || !SetEndOfFile(localFile.get())) {
      Fail(job, kErrorWrite);
      return;
    }
  }

  std::uint64_t done = plan.startOffset;
  job.bytesDone = done;
  StatusUpdate update;
  update.total = plan.total;
  update.totalText = plan.totalText;
  update.decimalSeparator = DecimalSeparator();
  const ULONGLONG began = GetTickCount64();

  std::string finalStatus;
  if (done >= plan.total) {
    finalStatus = AlreadyCompleteStatus(plan.totalText);
  } else {
    // Chunks are read 10240 bytes at a time into one buffer while the other
    // is being written; whatever is held is written before the worker ends
    // in any way.
    OverlappedWriter writer(localFile.get(), done, request->memory(), kBufferBytes, kWriteBytes);
    DWORD received = 0;
    do {
      received = 0;
      // A failed read (a dropped connection, the receive time-out) ends the
      // data like its end; the byte count below tells the two apart.
      request->Read(writer.Space(), kChunkBytes, received);
      if (received > 0) {
        if (received > plan.total - done) {
          writer.Finish();
          Fail(job, kErrorTooMuchData);
          return;
        }
        if (!writer.Add(received)) break;
        done += received;
        job.bytesDone = done;
      }
      update.bytesDone = done;
      update.bytesThisRun = done - plan.startOffset;
      update.elapsedMilliseconds = GetTickCount64() - began;
      update.state = received > 0 && job.running ? kStateDownloading : "";
      job.PublishStatus(ComposeStatus(update));
    } while (received > 0 && job.running);
    // Done only once the last write is.
    if (!writer.Finish()) {
      Fail(job, kErrorWrite);
      return;
    }

    update.state.clear();
    const std::string last = ComposeStatus(update);
    if (!job.running) {
      EndCanceled(job, last);
      return;
    }
    if (done != plan.total) {
      // A transfer that ends short is not a file.
      Fail(job, kErrorTruncated);
      return;
    }
    finalStatus = BoundedStatus(last + kStateCompleted);
  }
  // Completed only once the file is closed.
  localFile.reset();
  if (done == 0) {
    Fail(job, kErrorNoData);
    return;
  }
  job.PublishStatus(finalStatus);
  job.resultText = kResultDone;
}

DWORD WINAPI DownloadWorker(void* parameter) {
  const std::unique_ptr<WorkerOrder> order(static_cast<WorkerOrder*>(parameter));
  DownloadJob& job = TheDownloadJob();
  try {
    Transfer(job, *order);
  } catch (...) {
    Fail(job, kErrorUnspecified);
  }
  job.running = false;
  return 1;
}

}  // namespace

void DownloadJob::PublishStatus(const std::string& text) {
  const std::string bounded = BoundedStatus(text);
  const std::lock_guard<std::mutex> hold(statusLock_);
  statusText_ = bounded;
}

std::string DownloadJob::StatusText() const {
  const std::lock_guard<std::mutex> hold(statusLock_);
  return statusText_;
}

DownloadJob& TheDownloadJob() {
  // Never destroyed: a worker still running when the program ends keeps
  // writing to it while static objects go.
  static DownloadJob* const job = new DownloadJob;
  return *job;
}

int StartDownload(bool storeReady, const std::string& folder, const std::string& url,
                  const std::string& fileName, std::int64_t expectedSize, StartMode mode) {
  DownloadJob& job = TheDownloadJob();
  if (job.running) return kStartRefusedRunning;
  if (job.worker) WaitForSingleObject(job.worker.get(), INFINITE);

  const std::string path = JoinPath(folder, fileName);
  if (!storeReady || url.size() < kMinArgument || folder.size() < kMinArgument ||
      fileName.size() < kMinArgument || url.size() > kMaxUrl || path.size() > kMaxLocalPath) {
    job.running = false;
    return kStartFailed;
  }
  job.stagedUrl = url;
  job.stagedPath = path;
  if (mode == StartMode::kFresh && FileExists(path) && !DeleteFileA(path.c_str())) return kStartCannotDelete;

  job.expectedSize = expectedSize > 0 ? static_cast<std::uint64_t>(expectedSize) : 0;
  job.PublishStatus(kStatusPending);
  auto order = std::make_unique<WorkerOrder>();
  order->url = job.stagedUrl;
  order->localPath = job.stagedPath;
  order->expectedSize = job.expectedSize;
  order->receiveTimeout = receiveTimeout;
  // A resume goes by what the first attempt at this file learnt; the first
  // attempt at another file says nothing of this one.
  if (mode == StartMode::kFresh || job.firstAnswerPath != path) {
    job.firstAnswer = FileIdentity();
    job.firstAnswerPath = path;
  }
  order->first = job.firstAnswer;
  order->cancel = job.cancelRequested.get();
  ResetEvent(job.cancelRequested.get());
  // Set before the worker exists: a worker that ends at once must leave it cleared.
  job.running = true;
  job.worker.reset(CreateThread(nullptr, 0, DownloadWorker, order.get(), 0, nullptr));
  if (!job.worker) {
    job.PublishStatus(kErrorThread);
    job.running = false;
    return kStartFailed;
  }
  order.release();
  return kStarted;
}

bool ReadDownloadStatus(std::string& text) {
  DownloadJob& job = TheDownloadJob();
  // Read the flag first: a status read after it is at least as new.
  const bool running = job.running;
  text = job.StatusText();
  return running;
}

void CancelDownload() {
  DownloadJob& job = TheDownloadJob();
  job.running = false;
  SetEvent(job.cancelRequested.get());
}

bool WaitForDownloadWorker(DWORD milliseconds) {
  DownloadJob& job = TheDownloadJob();
  if (!job.worker) return true;
  return WaitForSingleObject(job.worker.get(), milliseconds) == WAIT_OBJECT_0;
}

void SetDownloadReceiveTimeout(DWORD milliseconds) { receiveTimeout = milliseconds; }
