// The answer decoders of the bridge's quote pairs, as a quote server could answer them. Every
// decoder must stay inside the bytes it was given and give whole rows only: no decoded list
// may hold more rows than the body has room for.
//
//   [decoder][body]
//     decoder (mod 21): 0 combined quotes, 1 quote information, 2 ticks, 3 new shares,
//     4 symbol search, 5 new-share counts, 6 price levels, 7 tick volumes, 8 deep warnings,
//     9 short deep warnings, 10 shape match, 11 tip, 12 seats, 13 market changes,
//     14 intraday, 15 K-line, 16 block XML, 17 condition search, 18 date calculation,
//     19 hot list, 20 option list
#include "bridge/quote/BlockSearchCodec.h"
#include "bridge/quote/ChartCodec.h"
#include "bridge/quote/CombHQCodec.h"
#include "bridge/quote/DeepWarnCodec.h"
#include "bridge/quote/HQInfoCodec.h"
#include "bridge/quote/KeyLineCodec.h"
#include "bridge/quote/NewShareCodec.h"
#include "bridge/quote/NewShareCountCodec.h"
#include "bridge/quote/OptionListCodec.h"
#include "bridge/quote/PriceLevelCodec.h"
#include "bridge/quote/SymbolCodec.h"
#include "bridge/quote/TickListCodec.h"
#include "bridge/quote/TipSeatCodec.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using bridge::Value;
using namespace bridge::quote;

// The rows of a list may not outnumber what `size`-byte rows from `first` can fill.
void CheckRows(const Value* list, std::size_t body, std::size_t first, std::size_t size) {
    if (!list || !list->array()) return;
    const std::size_t room = body > first ? (body - first) / size : 0;
    if (list->array()->size() > room) std::abort();
}

Value Decode(std::uint8_t choice, std::span<const std::uint8_t> body) {
    switch (choice % 21) {
    case 0: {
        Value out(CombHQCodec::Decode(body));
        if (out.array()->size() - 1 > (body.size() > 26 ? (body.size() - 26) / 68 : 0)) std::abort();
        return out;
    }
    case 1: return HQInfoCodec::Decode(body);
    case 2: {
        Value out = TickListCodec::Decode(body);
        CheckRows(out.find("array"), body.size(), 39, 18);
        return out;
    }
    case 3: return NewShareCodec::Decode(body);
    case 4: return SymbolCodec::Decode(body);
    case 5: return NewShareCountCodec::Decode(body);
    case 6: return PriceLevelCodec::DecodeLevels(body);
    case 7: return PriceLevelCodec::DecodeVolumes(body);
    case 8:
    case 9: {
        Value out = DeepWarnCodec::Decode(body, choice & 7, choice % 21 == 9);
        CheckRows(&out, body.size(), 2, 32);
        return out;
    }
    case 10: return KeyLineCodec::Decode(body);
    case 11: return TipSeatCodec::DecodeTip(body);
    case 12: return TipSeatCodec::DecodeSeat(body);
    case 13: return ChartCodec::DecodeMarketChange(body);
    case 14: return ChartCodec::DecodeMinute(body);
    case 15: {
        Value out = ChartCodec::DecodeKLine(body);
        CheckRows(out.find("list"), body.size(), 33, 36);
        return out;
    }
    case 16: return BlockSearchCodec::DecodeXmlBlock(body);
    case 17: return BlockSearchCodec::DecodeSearch(body);
    case 18: return BlockSearchCodec::DecodeCalcDate(body);
    case 19: return BlockSearchCodec::DecodeHot(body);
    default: return OptionListCodec::Decode(body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Decode(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
    return 0;
}
