// The download engine: one product file from a file server into a local
// file on a worker thread, while the main window polls the status text.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/win_handles.h"
#include "download/download_status.h"

// The state shared by the user-interface thread and the worker. The worker
// gets its own copy of what it needs at the start and publishes only through
// the status text and the two atomics.
struct DownloadJob {
  // True from a successful start until the worker ends; cleared to cancel.
  std::atomic<bool> running{false};
  // Bytes now in the local file; read by the user interface only after the
  // worker has ended.
  std::atomic<std::uint64_t> bytesDone{0};
  // The worker's last outcome: an error text or "Data has been downloaded".
  std::string resultText;
  std::uint64_t expectedSize = 0;
  std::string stagedUrl;
  std::string stagedPath;
  // What the first attempt's file server said of the file; a resume checks
  // the secondary's answer against it. Written by the worker, read by the
  // next start once the worker has ended.
  FileIdentity firstAnswer;
  std::string firstAnswerPath;  // the local file it is of
  ThreadHandle worker;
  // Set by Cancel, cleared by a start: ends the worker's wait for the file
  // server at once.
  EventHandle cancelRequested{CreateEventA(nullptr, TRUE, FALSE, nullptr)};

  void PublishStatus(const std::string& text);
  std::string StatusText() const;

 private:
  mutable std::mutex statusLock_;
  std::string statusText_;
};

DownloadJob& TheDownloadJob();

// Results of StartDownload.
enum StartResult { kStartRefusedRunning = 0, kStarted = 1, kStartFailed = -1, kStartCannotDelete = -2 };

// A fresh download deletes a local file of that name first; a resumed one
// asks the server for the rest of it.
enum class StartMode { kFresh, kResume };

// Starts the worker for url into folder\fileName. storeReady is the
// vendor's. kStartFailed also for an address over 255 characters or a
// path over 259.
int StartDownload(bool storeReady, const std::string& folder, const std::string& url,
                  const std::string& fileName, std::int64_t expectedSize, StartMode mode);

// Copies the status text (at most 99 characters); true while the worker runs.
bool ReadDownloadStatus(std::string& text);

// The worker stops after the chunk in hand, or at once when it is waiting
// for the file server (to connect, to answer or to send more).
void CancelDownload();

// Waits up to milliseconds for the last worker to end; true when it has
// (or there is none).
bool WaitForDownloadWorker(DWORD milliseconds);

// How long a read may wait for the file server; 30 seconds unless a test
// shortens it. Taken by each worker when it starts.
void SetDownloadReceiveTimeout(DWORD milliseconds);
