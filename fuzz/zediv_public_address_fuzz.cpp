// Feeds arbitrary answers to the public-address query's parser: it must stay inside the bytes
// and leave both outputs zero when it fails.
#include "zediv/PublicAddressCodec.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    const std::vector<std::uint8_t> answer(data, data + size);
    CLIB_IP ip;
    WORD port = 1;
    if (!qor::zediv::PublicAddressCodec::ParseAnswer(answer, &ip, &port)) {
        if (port != 0) std::abort();
        for (BYTE b : ip.b)
            if (b != 0) std::abort();
    }
    return 0;
}
