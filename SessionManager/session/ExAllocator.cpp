/*
 * Provides one process-wide allocator over malloc and free, raising a zero-byte request to one
 * byte before malloc.
 */
#include "session/ExAllocator.h"

#include <cstdlib>

namespace {

class SystemAllocator final : public IExAllocator {
 public:
  void* Allocate(size_t nBytes) override { return std::malloc(nBytes ? nBytes : 1); }
  void Free(void* p) override { std::free(p); }
};

}  // namespace

IExAllocator* SystemExAllocator() {
  static SystemAllocator allocator;
  return &allocator;
}
