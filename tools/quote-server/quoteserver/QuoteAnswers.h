#pragma once
// Builders of quote answer bodies (what follows the 16-byte head) from plain values, for
// the server's market service and for tests that need answers byte for byte. Texts are
// given as UTF-8 and written as the wire wants them (codes as their bytes, names and titles
// as GB18030). Counts are written as the lists' sizes; tests that want lying answers patch
// the bytes afterwards.

#include "quoteserver/QuoteFrame.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quoteserver {

// One security's quote; the list and single snapshot records and the extended and masked
// records are all written from it.
struct SnapshotValues {
    std::int16_t setcode = 0;
    std::string code;
    std::string name;
    float closeP = 0, openP = 0, maxP = 0, minP = 0, nowP = 0;
    std::int32_t volume = 0;
    float liangbi = 0;
    std::int32_t nowVol = 0;
    float amount = 0;
    std::int32_t inside = 0, outside = 0;
    std::array<float, 5> buyP{}, sellP{};
    std::array<std::int32_t, 5> buyV{}, sellV{};
    float J_zgb = 0, ActiveCapital = 0;
    std::int16_t J_addr = 0, J_hy = 0;
    float J_zsz = 0, J_syl = 0;
    // Only in extended or masked records.
    float J_jly = 0, J_jzc = 0, jjjz = 0;
    std::int32_t hqdate = 0, hqtime = 0, preVolInstock = 0, volInstock = 0;
    float clearPrice = 0, hsl = 0;
    std::int32_t belonghy = 0;
    float hyzaf = 0;
    std::int32_t zqflag = 0, xsflag = 2;
    float topP = 0, lowP = 0;
    std::uint32_t dspectype = 0, dspecstatus = 0;
    float fphvol = 0;
    std::int32_t ksszt = 0;
};

struct MinuteValues {
    std::int16_t minute = 0;
    float now = 0, average = 0;
    std::int32_t nowvol = 0;
};

struct BarValues {
    std::int32_t date = 0, time = 0;
    float openp = 0, highp = 0, lowp = 0, closep = 0, amount = 0;
    std::int32_t volumn = 0;
};

struct TickValues {
    std::int16_t minute = 0;
    float nowPrice = 0;
    std::int32_t nowVol = 0;
    std::int16_t inOutFlag = 0;
};

// The 44 numbers of the finance part in wire order (offsets 0 to 174); the two 8-byte
// dates are given apart.
struct FinanceValues {
    float ActiveCapital = 0, cdp = 0, nh = 0, nl = 0, ah = 0, al = 0;
    std::int16_t dkflag = 0;
    float tbp = 0, stoplost = 0, leave = 0;
    std::int16_t J_addr = 0, J_hy = 0;
    std::int64_t J_gxrq = 0, J_start = 0;
    // J_zgb, J_zjhhy, J_oldjly, J_oldzysy, J_bg, J_hg, J_mgsy2, then the 21 amounts in
    // thousands J_zzc .. J_wfply, then J_tzmgjz and J_HalfYearFlag.
    std::array<float, 30> tail{};
};

struct CapitalValues {
    std::int32_t theDate = 0;
    std::int8_t theType = 0;
    float B01 = 0, B02 = 0, B03 = 0, B04 = 0;
};

struct CombParts {
    std::uint32_t flags = 0;
    SnapshotValues snapshot;
    std::vector<MinuteValues> minutes;
    std::int16_t barOffset = 0;
    std::vector<BarValues> bars;
    std::vector<TickValues> ticks;
    FinanceValues finance;
    std::vector<CapitalValues> capital;
};

struct F10TitleValues {
    std::string title;
    std::string path;
    std::int32_t offset = 0, length = 0;
};

struct InfoTitleValues {
    std::int32_t recId = 0, timeYmd = 0, theTime = 0;
    std::string title;
    std::int32_t typeId = 0;
    std::int8_t showId = 0, procId = 0;
    std::string source;
    std::int8_t infoFormat = 0;
    std::string url;
};

struct StockValues {
    std::int16_t setcode = 0;
    std::string code, name, spell;
};

// UTF-8 to GB18030 bytes (throws std::runtime_error for text that does not convert).
std::string gb18030(std::string_view utf8);

// The 157-byte snapshot record, list or single form.
Bytes snapshotRecord(const SnapshotValues& v, bool single);
Bytes extendedRecord(const SnapshotValues& v, std::uint32_t mask1, std::uint32_t mask2);
Bytes maskedRecord(const SnapshotValues& v, std::uint32_t mask);

Bytes listAnswer(const std::vector<SnapshotValues>& rows, std::uint16_t total);  // 4604
Bytes shortCombAnswer(const std::vector<SnapshotValues>& rows);  // 4603
Bytes extendedAnswer(const std::vector<SnapshotValues>& rows, std::uint32_t mask1, std::uint32_t mask2,
                     std::int32_t total);  // 4651, 4652
Bytes maskedAnswer(const std::vector<SnapshotValues>& rows, std::uint32_t mask);  // 4618
Bytes combAnswer(const CombParts& parts);  // 4617
Bytes f10TitlesAnswer(const std::vector<F10TitleValues>& titles);  // 4211
// `text` is GB18030 bytes already (so that tests can send broken ones).
Bytes f10TextAnswer(std::string_view gbText);  // 4212
Bytes infoTitlesAnswer(std::int32_t total, const std::vector<InfoTitleValues>& titles);  // 4630
Bytes picksAnswer(const std::vector<StockValues>& stocks);  // 4616

}  // namespace quoteserver
