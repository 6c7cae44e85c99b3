/*
 * Replaces the process's global operator new and delete, so that a test can make every allocation
 * at or above a set size throw std::bad_alloc and can scan each freed block for up to four texts.
 * FailLargeAllocations sets and clears the shared failFrom threshold. FreedBlockWatch fills the
 * shared watch, switches it on, and reads back the count and the first sighting. Both forms of
 * delete go through Release, which runs Search while the watch is active and then frees the block
 * with std::free, matching the std::malloc in operator new.
 */
#include "failing_allocations.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// 0: every allocation is served.
std::atomic<std::size_t> failFrom{0};

// The watch works inside operator delete, so it allocates nothing: fixed
// buffers only.
const int kMaxSecrets = 4;
const std::size_t kMaxSecretLength = 63;
// found counts matching blocks. sighting keeps printable text from the first match only, with room
// for its terminator.
struct Watch {
  std::atomic<bool> active{false};
  char secrets[kMaxSecrets][kMaxSecretLength + 1] = {};
  std::size_t lengths[kMaxSecrets] = {};
  int secretCount = 0;
  std::atomic<int> found{0};
  char sighting[160] = {};
};
Watch watch;

// _msize gives the heap block's usable size, which can exceed what was asked for, so any slack is
// scanned too. A result of -1 means _msize failed, and the block is skipped. The return after a
// match counts each block at most once, even if it holds several texts.
void Search(const void* memory) {
  const std::size_t size = _msize(const_cast<void*>(memory));
  if (size == static_cast<std::size_t>(-1)) return;
  const char* bytes = static_cast<const char*>(memory);
  for (int i = 0; i < watch.secretCount; ++i) {
    const char* secret = watch.secrets[i];
    const char* end = bytes + size;
    const char* at = std::search(bytes, end, secret, secret + watch.lengths[i]);
    if (at == end) continue;
    // The post-increment tests the old count, so only the first matching block fills sighting.
    if (watch.found++ == 0) {
      // Context starts up to 40 bytes before the match, clamped to the block start. For example, a
      // match at offset 10 copies from offset 0, at most 159 bytes, with non-printable bytes shown
      // as '.'.
      const char* from = std::max(bytes, at - 40);
      const std::size_t length = std::min<std::size_t>(end - from, sizeof watch.sighting - 1);
      for (std::size_t k = 0; k < length; ++k)
        watch.sighting[k] = from[k] >= 32 && from[k] < 127 ? from[k] : '.';
      watch.sighting[length] = '\0';
    }
    return;
  }
}

void Release(void* memory) {
  if (memory && watch.active) Search(memory);
  std::free(memory);
}

}  // namespace

FailLargeAllocations::FailLargeAllocations(std::size_t bytes) { failFrom = bytes; }

FailLargeAllocations::~FailLargeAllocations() { failFrom = 0; }

FreedBlockWatch::FreedBlockWatch(std::initializer_list<const char*> secrets) {
  // Resetting the count makes a new watch replace any earlier texts rather than add to them. found
  // and sighting are cleared for the same reason.
  watch.secretCount = 0;
  for (const char* secret : secrets) {
    if (watch.secretCount == kMaxSecrets) break;
    // Texts past the fourth are dropped, and longer texts are cut to 63 characters. The search
    // uses lengths, not the terminator.
    const std::size_t length = std::min(std::strlen(secret), kMaxSecretLength);
    std::memcpy(watch.secrets[watch.secretCount], secret, length);
    watch.lengths[watch.secretCount++] = length;
  }
  watch.found = 0;
  watch.sighting[0] = '\0';
  watch.active = true;
}

FreedBlockWatch::~FreedBlockWatch() { watch.active = false; }

int FreedBlockWatch::BlocksHoldingASecret() const { return watch.found; }

std::string FreedBlockWatch::FirstSighting() const { return watch.sighting; }

// The program's own operator new, so that the failure reaches every
// allocation in the process.
void* operator new(std::size_t size) {
  // The threshold is read once, and 0 turns failure off. With 4096, a request of 4096 bytes throws
  // but one of 4095 does not.
  const std::size_t limit = failFrom;
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  // Asking for 1 byte when size is 0 avoids malloc(0), which may return null. A null from malloc
  // becomes std::bad_alloc.
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { Release(memory); }

void operator delete(void* memory, std::size_t) noexcept { Release(memory); }
