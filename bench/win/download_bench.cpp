// Download benchmark, run by hand under Wine (bench/download_bench.sh): the
// engine fetching one file into a local file, beside a bare WinINet loop of
// 10240-byte reads that writes nothing, the floor the engine's chunk size
// sets, and the same loop writing what it reads (the floor with the disk).
// Prints wall time, MB/s and the process's CPU time for each.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <string>
#include <vector>

#include "download/download_engine.h"
#include "download/download_status.h"

namespace {

struct Measure {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  unsigned long long bytes = 0;
};

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& time) {
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
}

template <typename Run>
Measure Timed(Run run) {
  Measure measure;
  const double cpu = CpuSeconds();
  const double start = Now();
  measure.bytes = run();
  measure.wallSeconds = Now() - start;
  measure.cpuSeconds = CpuSeconds() - cpu;
  return measure;
}

// The bare loop, optionally writing what it reads to path a megabyte at a time.
unsigned long long BareLoop(const std::string& url, const std::string& path = std::string()) {
  HINTERNET internet = InternetOpenA("Kestrum 3/0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET request = InternetOpenUrlA(internet, url.c_str(), "Range: bytes=0-", 15,
                                       INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD, 0);
  HANDLE file = path.empty()
                    ? INVALID_HANDLE_VALUE
                    : CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  unsigned long long total = 0;
  std::vector<char> held(1024 * 1024 + 10240);
  std::size_t heldBytes = 0;
  DWORD read = 0;
  while (request && InternetReadFile(request, held.data() + heldBytes, 10240, &read) && read > 0) {
    total += read;
    heldBytes = file == INVALID_HANDLE_VALUE ? 0 : heldBytes + read;
    if (heldBytes < 1024 * 1024) continue;
    DWORD written = 0;
    WriteFile(file, held.data(), static_cast<DWORD>(heldBytes), &written, nullptr);
    heldBytes = 0;
  }
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, held.data(), static_cast<DWORD>(heldBytes), &written, nullptr);
    CloseHandle(file);
    DeleteFileA(path.c_str());
  }
  if (request) InternetCloseHandle(request);
  InternetCloseHandle(internet);
  return total;
}

// Timed to the engine's "Completed" status, which it publishes only once
// its last write has completed and the file is closed; the worker ends
// right after. A download that ends any other way counts no bytes.
unsigned long long Engine(const std::string& url, const std::string& folder, long long size) {
  if (StartDownload(true, folder, url, "bench.bin", size, StartMode::kFresh) != kStarted) return 0;
  WaitForDownloadWorker(INFINITE);
  std::string status;
  ReadDownloadStatus(status);
  return ReadStatus(status).state == kStateCompleted ? TheDownloadJob().bytesDone.load() : 0;
}

void Print(const char* name, const Measure& measure) {
  const double megabytes = static_cast<double>(measure.bytes) / 1048576;
  std::printf("%-12s %12llu bytes %8.2f s %8.1f MB/s %8.2f s CPU\n", name, measure.bytes, measure.wallSeconds,
              measure.wallSeconds > 0 ? megabytes / measure.wallSeconds : 0, measure.cpuSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: download_bench URL FOLDER SIZE [RUNS [bare|engine|write]]\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::string folder = argv[2];
  const long long size = std::atoll(argv[3]);
  const int runs = argc > 4 ? std::atoi(argv[4]) : 1;
  // One of the three alone, so that a script can let the disk settle
  // between them: a writer right after another pays for its write-back.
  const std::string only = argc > 5 ? argv[5] : "";
  for (int run = 0; run < runs; ++run) {
    if (only.empty() || only == "bare") Print("bare loop", Timed([&] { return BareLoop(url); }));
    if (only.empty() || only == "engine") {
      Print("engine", Timed([&] { return Engine(url, folder, size); }));
      DeleteFileA((folder + "\\bench.bin").c_str());
    }
    if (only.empty() || only == "write")
      Print("loop+write", Timed([&] { return BareLoop(url, folder + "\\loop.bin"); }));
  }
  return 0;
}
