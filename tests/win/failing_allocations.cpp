#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// 0: every allocation is served.
std::atomic<std::size_t> failFrom{0};

}  // namespace

FailLargeAllocations::FailLargeAllocations(std::size_t bytes) { failFrom = bytes; }

FailLargeAllocations::~FailLargeAllocations() { failFrom = 0; }

// The program's own operator new, so that the failure reaches every
// allocation in the process.
void* operator new(std::size_t size) {
  const std::size_t limit = failFrom;
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
