#pragma once
// The most the engine server and the gateway read of one HTTP request: a peer that sends
// more is dropped rather than buffered.

#include <cstddef>

namespace engineserver::http {

constexpr std::size_t kMaxHead = 16384;
constexpr std::size_t kMaxBody = 1 << 20;

}  // namespace engineserver::http
