// Feeds arbitrary key-exchange answers to the reader: the session key it finds always lies
// inside the body.
#include "zediv/InetTouchCodec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 17)) return 0;
    const std::vector<BYTE> body(data, data + size);
    const auto key = qor::zediv::inettouch::ReadKeyExchangeAnswer(body);
    if (key && key->size() + 5 > body.size()) std::abort();
    return 0;
}
