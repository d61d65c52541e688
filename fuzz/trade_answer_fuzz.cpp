// Feeds arbitrary bytes to the trade answer table parser, as a decoded text and as a whole
// answer packet, and checks the record it leaves.
#include "trade/ParseRecvParser.h"

#include "records/TextMeasurer.h"
#include "tradewire/TradePacketKey.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const etrade::ParseRecv& r) {
    if (r.nrownum < 0 || static_cast<std::size_t>(r.nrownum) > r.sData.size()) std::abort();
    if (r.coldict.size() > r.sFieldColstr.size()) std::abort();
    for (const auto& f : r.sFieldColstr)
        if (f.maxwidth < 0 || (f.m_bvisible && f.nvisibleindex < 0)) std::abort();
    // Rows run from one before the first to one past the last: with 3 rows stored, -1 to 3. The
    // values are dropped, since the lookup only has to survive them.
    for (std::int32_t row = -1; row <= static_cast<std::int32_t>(r.sData.size()); ++row)
        for (const auto& f : r.sFieldColstr) r.getFieldData(row, f.m_dwFieldId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const etrade::TradePacketKey key = etrade::TradePacketKey::makeKeyFromString("fuzz");
    static const etrade::FixedAdvanceTextMeasurer measurer;
    const etrade::ParseRecvParser parser(key, &measurer);

    etrade::ParseRecv text;
    parser.parseText(text, std::string_view(reinterpret_cast<const char*>(data), size));
    check(text);

    etrade::ParseRecv packet;
    // The flag bytes are not removed: the parser gets them again as the start of the packet.
    packet.bcompressed = static_cast<std::int8_t>(data[0] % 3);
    packet.bencrypted = static_cast<std::int8_t>(data[1] % 3);
    // The claimed raw length is 0 to 3 times the real size. With data[0] = 7 and 100 bytes, the
    // compression flag is 1 and the length 300.
    packet.rawlen = static_cast<std::int32_t>(size * (data[0] % 4));
    parser.parseit(packet, std::span<const std::uint8_t>(data, size));
    check(packet);
    return 0;
}
