#pragma once
// A network of a test's own, to take away under a connection: the body runs in a child
// process in a network namespace of its own (with a user namespace of its own where the test
// is not privileged), its lo up, and reports what it found as text.

#include <cstdint>
#include <functional>
#include <string>

namespace ownnetwork {

// What the body reported, or "skip: ..." when no such namespace can be made here.
std::string run(const std::function<std::string()>& body);
// Brings lo up or takes it down (in the body's namespace); false when the kernel refuses.
bool setLoopbackUp(bool up);
// A listening socket on 127.0.0.1 and its port; -1 when it cannot listen.
int listenOnLoopback(std::uint16_t& port);

}  // namespace ownnetwork
