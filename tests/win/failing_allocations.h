// The test program's own operator new and delete: they can make large
// allocations fail for a while, as when memory runs out, and can search every
// block freed for a secret text, as one that outlived its use would show.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

class FailLargeAllocations {
 public:
  // While this lives, every operator new of at least `bytes` throws std::bad_alloc.
  explicit FailLargeAllocations(std::size_t bytes);
  FailLargeAllocations(const FailLargeAllocations&) = delete;
  FailLargeAllocations& operator=(const FailLargeAllocations&) = delete;
  ~FailLargeAllocations();
};

// While this lives, every block given back through operator delete is
// searched, whole, for each of up to four texts of at most 63 characters
// before it is freed. One at a time.
class FreedBlockWatch {
 public:
  FreedBlockWatch(std::initializer_list<const char*> secrets);
  FreedBlockWatch(const FreedBlockWatch&) = delete;
  FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;
  ~FreedBlockWatch();
  // The blocks freed so far that held one of the texts.
  int BlocksHoldingASecret() const;
  // The first such block's text around the secret, for the failure message.
  std::string FirstSighting() const;
};
