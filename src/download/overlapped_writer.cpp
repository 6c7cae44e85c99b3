/*
 * Writes a download's chunks to its file through two buffers, so that reading never waits on the
 * disk. The caller places a chunk at Space() and calls Add. Once flushBytes are held, StartWrite
 * waits for the previous write, starts an overlapped WriteFile of the current buffer at offset_
 * and switches buffers. Finish writes what remains and waits, and the destructor also waits. A
 * failure sticks in failed_, and the test limit in failWritesPast is shared by every writer.
 */
#include "download/overlapped_writer.h"

#include <atomic>
#include <limits>

namespace {

// Read by every writer's WaitForWrite and set by FailFileWritesPast; the maximum means no offset
// can exceed it.
std::atomic<std::uint64_t> failWritesPast{std::numeric_limits<std::uint64_t>::max()};

}  // namespace

OverlappedWriter::OverlappedWriter(HANDLE file, std::uint64_t offset, char* memory, std::size_t bufferBytes,
                                   std::size_t flushBytes)
    : file_(file),
      offset_(offset),
      buffers_{memory, memory + bufferBytes},
      flushBytes_(flushBytes),
      written_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  // Without the event, Add returns false at once, and Finish does too, because StartWrite returns
  // false early.
  failed_ = !written_;
}

OverlappedWriter::~OverlappedWriter() { WaitForWrite(); }

bool OverlappedWriter::Add(std::size_t bytes) {
  held_ += bytes;
  if (held_ >= flushBytes_ && !StartWrite()) failed_ = true;
  return !failed_;
}

bool OverlappedWriter::Finish() {
  if (held_ > 0 && !StartWrite()) failed_ = true;
  if (!WaitForWrite()) failed_ = true;
  return !failed_;
}

// Hands the held buffer to the system once the write before it is done,
// and goes on filling the other one.
bool OverlappedWriter::StartWrite() {
  if (failed_ || !WaitForWrite()) return false;
  // The OVERLAPPED is reset for each write; an offset of 0x140000000 splits into OffsetHigh 1 and
  // Offset 0x40000000.
  overlapped_ = {};
  overlapped_.Offset = static_cast<DWORD>(offset_);
  overlapped_.OffsetHigh = static_cast<DWORD>(offset_ >> 32);
  overlapped_.hEvent = written_.get();
  const DWORD bytes = static_cast<DWORD>(held_);
  // ERROR_IO_PENDING means the write was queued; a write that completes at once also signals the
  // event, so both are treated as in flight.
  if (!WriteFile(file_, buffers_[current_], bytes, nullptr, &overlapped_) &&
      GetLastError() != ERROR_IO_PENDING)
    return false;
  inFlight_ = bytes;
  offset_ += bytes;
  // Switches between buffer 0 and 1 while the system writes from the other.
  current_ = 1 - current_;
  held_ = 0;
  return true;
}

bool OverlappedWriter::WaitForWrite() {
  if (inFlight_ == 0) return true;
  const DWORD expected = inFlight_;
  // Cleared before waiting, so a second call does not wait again on the same OVERLAPPED.
  inFlight_ = 0;
  DWORD written = 0;
  const bool done = GetOverlappedResult(file_, &overlapped_, &written, TRUE) && written == expected;
  // offset_ already ends where the awaited write ends, since StartWrite waits before advancing it.
  return done && offset_ <= failWritesPast;
}

void FailFileWritesPast(std::uint64_t offset) { failWritesPast = offset; }
