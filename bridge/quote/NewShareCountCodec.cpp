/*
 * Requests a single column for one index and splits the packed number that comes back into three
 * counts. Build and Decode share kVolInStockBit: the bit set in the request is the one looked for
 * in the answer.
 */
#include "bridge/quote/NewShareCountCodec.h"

#include "bridge/quote/QuoteBody.h"

namespace bridge::quote {
namespace {

constexpr int kVolInStockBit = 22;
constexpr std::size_t kCountEntryFixed = 68;

}  // namespace

Value::Bytes NewShareCountCodec::Build(const Value& request) {
    const bool shenzhen = QuoteArgs(request).integer("GetGG") == 1;
    QuoteBody body(48);
    body.u16(0, kReq);
    body.setBit(2, kVolInStockBit);
    body.u16(22, 1);
    body.u16(24, shenzhen ? 0 : 1);
    body.text(26, 6, shenzhen ? "399001" : "999999");
    return body.take();
}

Value NewShareCountCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    ValueMap out;
    const bool hasColumn = (answer.at<std::uint32_t>(0) >> kVolInStockBit) & 1u;
    if (!hasColumn) return Value(std::move(out));
    // The fixed part plus one four-byte column, which holds only while Build asks for a single
    // column.
    const std::size_t entrySize = kCountEntryFixed + 4;
    const std::size_t entries = answer.whole(26, entrySize, answer.at<std::int16_t>(24));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::int32_t v = answer.at<std::int32_t>(26 + i * entrySize + kCountEntryFixed);
        // The number packs three decimal groups: 12034005 gives 12, 34 and 5.
        out.set("SGSL", Value(v / 1000000));
        out.set("XGSL", Value((v % 1000000) / 1000));
        out.set("ZQSL", Value(v % 1000));
    }
    return Value(std::move(out));
}

}  // namespace bridge::quote
