#pragma once
// The combined single-stock request (function 4617) and its answer: one request names the
// stock, the bar period and window, the tick window and, in a flags word, the parts the
// answer is to carry (snapshot, minutes, bars, ticks, finance data, capital changes).

#include "quote/QuoteWire.h"
#include "records/Analyse_Unit.h"
#include "records/FinanceData.h"
#include "records/GBBQInfo.h"
#include "records/Minute_Unit.h"
#include "records/SinHqInfo.h"
#include "records/TickInfo.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace etrade {

// The decoded answer, one member per key; a part absent from the answer leaves its keys
// empty. RESULTSTAT and FLAG are always set.
struct CombDataResult {
    std::int32_t RESULTSTAT = 0;
    std::int32_t FLAG = 0;
    std::optional<SinHqInfo> GGHQ;
    std::optional<std::vector<Minute_Unit>> ZST;
    std::optional<std::int32_t> FXTOFFSET;
    std::optional<std::vector<Analyse_Unit>> FXT;
    std::optional<std::vector<TickInfo>> TICK;
    std::optional<FinanceData> CWSJ;
    std::optional<std::vector<GBBQInfo>> GBBQ;

    // Whether the key ("GGHQ", "ZST", ...) is present.
    bool contains(std::string_view key) const;
};

class CombDataCodec {
public:
    enum Part : std::uint32_t {
        kSnapshot = 0x01,
        kMinutes = 0x02,
        kBars = 0x04,
        kTicks = 0x08,
        kFinance = 0x20,
        kCapital = 0x40,
    };
    static constexpr std::size_t kSnapshotPartSize = 165;
    static constexpr std::size_t kMinuteSize = 14;
    static constexpr std::size_t kBarSize = 32;
    static constexpr std::size_t kTickSize = 12;
    static constexpr std::size_t kFinanceSize = 178;
    static constexpr std::size_t kCapitalSize = 21;

    struct Request {
        std::int32_t setcode = 0;
        std::int32_t flags = 0;
        std::int32_t period = 4;
        std::int32_t mulNum = 1;
        std::int32_t startxh = 0;
        std::int32_t recNum = 0;
        std::int32_t tickStartx = -1;
        std::int32_t tickWantnum = 0;
    };
    // The long form (wParam: price adjustment, lParam: 0) and the short form without them.
    static Bytes request(std::string_view code, const Request& req, std::int32_t wParam, std::int32_t lParam);
    static Bytes shortRequest(std::string_view code, const Request& req);

    // Decodes a body into `dict`. A part cut short by the end of the body keeps its whole
    // records and ends the decoding; the parts after it are not read.
    static void decode(std::span<const std::uint8_t> body, std::int32_t resultStat, CombDataResult& dict,
                       std::int32_t period, std::string_view zqlb, const PriceDecimals& decimals);

    // A bar volume as stored for a period and breed word: the 32-bit answer times the
    // scale, which the 64-bit bar field holds whole.
    static std::int64_t scaleVolume(std::int32_t volume, std::int32_t period, std::string_view breed);
    // The after-hours mark of a tick for a breed word.
    static std::int32_t afterHoursMark(const TickInfo& tick, std::string_view breed);
};

}  // namespace etrade
