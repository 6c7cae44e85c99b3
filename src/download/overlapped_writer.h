// The download worker's writes to its local file, made so that the disk
// never holds up the next read: chunks gather in one buffer while the other
// is written with overlapped WriteFile; at most one write is in flight.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "base/win_handles.h"

class OverlappedWriter {
 public:
  // file was opened with FILE_FLAG_OVERLAPPED; writing begins at offset.
  // memory holds the two buffers, each of bufferBytes, and outlives the
  // writer. A buffer is written once flushBytes are held, so a buffer has
  // room for bufferBytes - flushBytes more after any chunk.
  OverlappedWriter(HANDLE file, std::uint64_t offset, char* memory, std::size_t bufferBytes,
                   std::size_t flushBytes);
  OverlappedWriter(const OverlappedWriter&) = delete;
  OverlappedWriter& operator=(const OverlappedWriter&) = delete;
  // Waits for a write in flight: the system never writes from memory
  // that has been given back.
  ~OverlappedWriter();

  // Where the next chunk goes.
  char* Space() const { return buffers_[current_] + held_; }
  // Takes the chunk of `bytes` just placed at Space(). False once a write
  // has failed.
  bool Add(std::size_t bytes);
  // Writes what is held and waits for every write; true only when every
  // byte reached the file.
  bool Finish();

 private:
  bool StartWrite();
  bool WaitForWrite();

  HANDLE file_;
  std::uint64_t offset_;
  char* buffers_[2];
  std::size_t flushBytes_;
  int current_ = 0;
  std::size_t held_ = 0;
  EventHandle written_;
  OVERLAPPED overlapped_ = {};
  DWORD inFlight_ = 0;
  bool failed_ = false;
};

// Tests only: a write that reaches past offset reports failure when it
// completes, as a disk that fills late does. UINT64_MAX (the default) for
// none.
void FailFileWritesPast(std::uint64_t offset);
