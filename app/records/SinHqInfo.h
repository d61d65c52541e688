#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace etrade {

// The quote snapshot of one security. A value: copies are independent, including the four
// book lists (texts: prices with the security's decimals, volumes as integers; index 0 is
// the best level; a list may hold fewer than five entries or none).
struct SinHqInfo {
    std::int32_t setcode = -1;
    float closeP = 0;
    float openP = 0;
    float maxP = 0;
    float minP = 0;
    float nowP = 0;
    float volume = 0;
    std::int32_t nowVol = 0;
    float amount = 0;
    float inside = 0;
    float outside = 0;
    std::vector<std::string> buyP;
    std::vector<std::string> buyV;
    std::vector<std::string> sellP;
    std::vector<std::string> sellV;
    float zad = 0;  // derived, see SinHqDerived.h
    float zaf = 0;  // derived
    float zef = 0;  // derived
    bool zsflag = false;  // the security is an index
    std::int32_t dataPre = 0;
    float exchange = 0;  // derived turnover rate in percent
    float J_zgb = 0;
    float ActiveCapital = 0;
    float J_jly = 0;
    float J_jzc = 0;
    std::int8_t J_HalfYearFlag = 0;
    std::int16_t J_addr = 0;
    std::int16_t J_hy = 0;
    float J_zsz = 0;
    float J_syl = 0;
    float liangbi = 0;
    float jjjz = 0;
    std::int32_t hqdate = 0;
    std::int32_t hqtime = 0;
    std::int32_t preVolInstock = 0;
    std::int32_t volInstock = 0;
    float clearPrice = 0;
    float hsl = 0;
    std::int32_t belonghy = 0;
    float hyzaf = 0;
    std::int32_t xsflag = 0;
    std::int32_t zqflag = 0;  // bit 0x4000: depository receipts
    float topP = 0;
    float lowP = 0;
    std::int32_t ksszt = 0;
    float fphvol = 0;  // shares
    std::uint32_t dspecstatus = 0;
    std::uint32_t dspectype = 0;
    std::string gpcode;
    std::string gpname;

    // A copy with every field equal and book lists of its own.
    SinHqInfo deepCopy() const { return *this; }

    // A copy of the other snapshot without the figures that only some answers carry:
    // zad, zef, exchange, J_zgb, ActiveCapital, J_jly, J_jzc, J_HalfYearFlag, J_addr,
    // J_hy, J_zsz and J_syl are 0.
    static SinHqInfo initWithInfo(const SinHqInfo& other);

    // Empties the four book lists.
    void releaseAllString();

    bool operator==(const SinHqInfo&) const = default;
};

}  // namespace etrade
