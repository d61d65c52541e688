#pragma once
// Figures of the running test process that show what repeated work leaves behind: open
// descriptors, threads and live heap bytes.

#include <cstddef>

namespace platform::test {

// Entries of /proc/self/fd (the listing's own descriptor included).
int openDescriptors();
// Entries of /proc/self/task.
int runningThreads();
// Bytes the program holds on the heap now: the sanitizer's count in sanitized builds (whose
// allocator the C library's figures do not see), else the C library's.
std::size_t allocatedBytes();

}  // namespace platform::test
