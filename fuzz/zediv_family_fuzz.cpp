// Feeds arbitrary answer frames to the engine's packet-family codec: the first byte picks the
// family (11, 14, 14000 or an unknown one) and the request command; every reader must stay
// inside the frame and every layout it accepts must lie within it.
#include "zediv/CTAFamily.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using qor::zediv::CTAAnswerIds;
using qor::zediv::CTAFamily;
using qor::zediv::CTALayout;
using qor::zediv::CTAMessage;
using qor::zediv::CTAPacking;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    static constexpr int kFamilies[] = {11, 14, 14000, 15};
    const int family = kFamilies[data[0] & 3];
    const int command = data[0] >> 2;
    // A copy of exactly the frame's bytes, so that a read past it is caught.
    const std::vector<std::uint8_t> frame(data + 1, data + size);
    const std::span<const std::uint8_t> bytes(frame);

    (void)CTAFamily::GetPacketLength(family, 0, bytes);
    CTAPacking packing;
    (void)CTAFamily::ReadAnswerHeader(family, bytes, packing);
    CTAAnswerIds ids;
    (void)CTAFamily::ReadAnswerIds(family, bytes, ids);
    int type = 0;
    int code = 0;
    char text[64];
    if (!CTAFamily::CheckAnswerHead(family, command, bytes, &type, &code, text, sizeof(text))) {
        if (std::strlen(text) >= sizeof(text)) std::abort();
    }
    CTALayout layout;
    if (CTAFamily::GetAnswerLayout(family, bytes, layout)) {
        if (layout.nBodyStart < 0 || layout.nBodyLength < 0) std::abort();
        if (static_cast<std::size_t>(layout.nBodyStart) + static_cast<std::size_t>(layout.nBodyLength) > frame.size())
            std::abort();
    }
    std::vector<std::uint8_t> copy = frame;
    CTAMessage msg{copy.data(), static_cast<int>(copy.size())};
    (void)CTAFamily::SetUnpackedLength(family, msg, static_cast<int>(copy.size()));
    (void)CTAFamily::ReadRequestPacking(family, msg, packing);
    CTALayout request;
    (void)CTAFamily::GetRequestLayout(family, msg, request);
    return 0;
}
