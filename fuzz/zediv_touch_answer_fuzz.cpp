// Feeds arbitrary touch answers to the reader at every encryption level (the first byte) and
// the hint it finds to the hint parser: nothing is read outside the body, and what comes back
// holds together (an error takes no security, kept key data is 1 to 1,024 bytes).
#include "zediv/InetTouchCodec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 17)) return 0;
    namespace touch = qor::zediv::inettouch;
    const BYTE level = data[0] % 4;
    const std::vector<BYTE> body(data + 1, data + size);
    const touch::TouchAnswer a = touch::ReadTouchAnswer(body, level);
    if (a.nError != 0 && a.nError != touch::kCodeBadPacket) std::abort();
    if (a.bSecurity && (a.nError != 0 || level < 2)) std::abort();
    if (a.bAddressTaken && body.size() < touch::kTouchHead) std::abort();
    const std::size_t key = a.security.UsableKeyData().size();
    if (key > touch::kMaxKeyData) std::abort();
    if (a.security.strHintText.size() > 259) std::abort();
    if (const auto hint = touch::ParseAddressHint(a.security.strHintText); hint && hint->strHost.size() > 255)
        std::abort();
    return 0;
}
