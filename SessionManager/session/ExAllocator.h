#pragma once
// Where the session layer's containers take their memory. The system allocator serves in
// the program; a test hands in one that fails on demand, to show that a container whose
// allocation failed stops the operation and stays as it was.

#include <cstddef>

class IExAllocator {
 public:
  // Null when no memory could be had.
  virtual void* Allocate(size_t nBytes) = 0;
  virtual void Free(void* p) = 0;

 protected:
  ~IExAllocator() = default;
};

// The system allocator (malloc and free); stateless, shared by every container.
IExAllocator* SystemExAllocator();
