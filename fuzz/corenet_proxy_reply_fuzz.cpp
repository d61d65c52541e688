// Feeds arbitrary bytes, in pieces, to the readers of the proxies' replies in the core's
// chain walk (HTTP CONNECT, relay, SOCKS4, SOCKS5); a reader never claims more than it got.
#include "net/ProxyMessages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

ProxyReply Read(int kind, const BYTE* p, int n, int* consumed) {
    RELAY_INFO info;
    int value = 0;
    switch (kind) {
    case 0: return ReadHttpConnectReply(p, n, consumed);
    case 1: return ReadRelayReply(p, n, consumed, &info);
    case 2: return ReadSocks4Reply(p, n, consumed);
    case 3: return ReadSocks5Pair(p, n, consumed, &value);
    default: return ReadSocks5ConnectReply(p, n, consumed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const int kind = data[0] % 5;
    const std::size_t step = data[0] / 5 % 16 + 1;
    const BYTE* reply = data + 1;
    const int length = static_cast<int>(size - 1);
    for (int held = 0; held < length;) {
        held = std::min(length, held + static_cast<int>(step));
        int consumed = -1;
        const ProxyReply verdict = Read(kind, reply, held, &consumed);
        if (consumed < 0 || consumed > held) std::abort();
        if (verdict != ProxyReply::NeedMore) break;
    }
    return 0;
}
