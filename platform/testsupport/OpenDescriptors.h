#pragma once
// How many descriptors this process holds open now (from /proc/self/fd), for tests that
// check a connection gives back what it used. The count includes the listing's own
// descriptor and the "." and ".." entries; only differences between two counts mean
// anything.

namespace platform::test {

int openDescriptors();

}  // namespace platform::test
