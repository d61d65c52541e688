/*
 * Asks the host for its base data and software version and reads the answers. The base answer
 * starts a new round of code loading: it sets the announced counts, zeroes the received ones and
 * empties both tables, after which nextCodePageReq asks for pages until the counts meet. It also
 * records how far the host's clock is from the local one.
 */
#include "quote/EGetData.h"

#include "quote/QuoteWire.h"
#include "quote/RequestCodes.h"

#include <cstring>

namespace etrade {

namespace {

using wire::kAnswerHead;

// Both base requests share this layout and differ in the function number only. The body is 2 + 1 +
// 11 + 4 + 4 = 22 bytes, the size reserved.
Bytes hostBaseBody(std::uint16_t func) {
    Bytes body;
    body.reserve(22);
    platform::ByteWriter w(body);
    w.u16le(func);
    w.u8(8);
    static constexpr char kTag[11] = {'9', '0', '7', '2', '1', '8', 0, 0, 0, 0, 0};
    // The explicit length sends all 11 bytes; a view made from the bare pointer would end at the
    // first zero and shift the fields that follow.
    w.bytes(std::string_view(kTag, sizeof kTag));
    w.u32le(4000);
    w.u32le(4000);
    return body;
}

}  // namespace

Bytes CodeTables::getHostBaseDataReqEx() { return hostBaseBody(hqfunc::kHostBaseData); }

Bytes EGetData::getHostBaseDataReq() { return hostBaseBody(4600); }

Bytes QuoteRequests::getSoftVerReq() {
    Bytes body;
    platform::ByteWriter w(body);
    w.u16le(hqfunc::kSoftVersion);
    for (int i = 0; i < 3; ++i) w.u16le(4);
    return body;
}

// Subtracts field by field, host minus local, with no borrowing between fields. Host date 20240301
// against a local 29 February 2024 gives month +1 and day -28, so single fields can be negative
// and only the whole set describes the difference.
ClockOffsets EGetData::clockOffsets(std::int32_t hostDate, std::int32_t hostTime, const std::tm& local) {
    ClockOffsets o;
    o.yearDiff = hostDate / 10000 - (local.tm_year + 1900);
    o.monthDiff = (hostDate % 10000) / 100 - (local.tm_mon + 1);
    o.dayDiff = hostDate % 100 - local.tm_mday;
    o.hourDiff = hostTime / 10000 - local.tm_hour;
    o.minuteDiff = (hostTime % 10000) / 100 - local.tm_min;
    o.secondDiff = hostTime % 100 - local.tm_sec;
    return o;
}

bool EGetData::getHostBaseDataAnsEx(const HqResultData& result) {
    // A short answer would turn the offsets into the negated local clock and empty the code
    // tables for nothing; it counts as no answer.
    const Bytes& data = result.resultData;
    // Returns before any member changes, so a refused answer leaves the tables, counts and offsets
    // of the previous one in place.
    if (!result.hasAnswer() || data.size() < kAnswerHead + kHostBaseAnswerMin) return false;
    const platform::ByteReader in(std::span<const std::uint8_t>(data.data(), data.size()));

    const auto date = in.at<std::int32_t>(kAnswerHead + 5);
    const auto time = in.at<std::int32_t>(kAnswerHead + 9);
    sysYMD = date;
    b_yesterday = in.at<std::int8_t>(kAnswerHead + 45);  // NOLINT(bugprone-signed-char-misuse): a signed flag

    const std::time_t now = std::chrono::system_clock::to_time_t(m_wallClock->now());
    std::tm local{};
    localtime_r(&now, &local);
    const ClockOffsets o = clockOffsets(date, time, local);
    yearDiff = o.yearDiff;
    monthDiff = o.monthDiff;
    dayDiff = o.dayDiff;
    hourDiff = o.hourDiff;
    minuteDiff = o.minuteDiff;
    secondDiff = o.secondDiff;

    szStockNum = in.at<std::int16_t>(kAnswerHead + 63);
    shStockNum = in.at<std::int16_t>(kAnswerHead + 65);
    // The received counts double as the offset of the next page, so they must restart together
    // with the emptied tables.
    szStockRec = 0;
    shStockRec = 0;
    szStockArray = {};
    shStockArray = {};
    invalidateSearchIndexes();
    // A negative announced count is raised to 0 first; cast directly to size_t it would become a
    // huge reservation.
    szStockArray.reserve(static_cast<std::size_t>(std::max<int>(szStockNum, 0)) + 1);
    shStockArray.reserve(static_cast<std::size_t>(std::max<int>(shStockNum, 0)) + 1);
    return true;
}

// The entries are written before the length is tested, so a filled dict does not mean success; the
// return value tells whether the 2 + 2 + 1 bytes were there.
bool QuoteRequests::getSoftVerAns(const HqResultData& result, std::map<std::string, std::string>& dict) {
    const Bytes& data = result.resultData;
    const platform::ByteReader in(std::span<const std::uint8_t>(data.data(), data.size()));
    dict["RESULTSTAT"] = std::to_string(result.resultStat);
    dict["MAJORVER"] = std::to_string(in.at<std::int16_t>(kAnswerHead + 0));
    dict["MINORVER"] = std::to_string(in.at<std::int16_t>(kAnswerHead + 2));
    dict["QUITFLAG"] = std::to_string(in.at<std::int8_t>(kAnswerHead + 4));
    return data.size() >= kAnswerHead + 5;
}

}  // namespace etrade
