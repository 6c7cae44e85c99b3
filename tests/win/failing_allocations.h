// Makes large allocations of this program fail for a while, as when memory
// runs out, to show that the failure is handled where it happens.
#pragma once

#include <cstddef>

class FailLargeAllocations {
 public:
  // While this lives, every operator new of at least `bytes` throws std::bad_alloc.
  explicit FailLargeAllocations(std::size_t bytes);
  FailLargeAllocations(const FailLargeAllocations&) = delete;
  FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
  ~FailLargeAllocations();
};
