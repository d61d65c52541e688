#pragma once
// The quote panel's texts that follow from a snapshot and its breed word alone: the status
// and notice lines of the field band, the base prices of the price cage and the number
// ladders of the band. Pure functions, so the panel's drawing stays thin and testable.

#include "records/SinHqInfo.h"

#include <QString>
#include <cstdint>
#include <string>

namespace etrade {

class HqNoticeTexts {
public:
    // The breed word of a security; ChiNext (market 0, codes 300/301) reads "CYB", which the
    // hub's classifier has no word for, so its rules take effect.
    static std::string breedOf(std::int32_t setcode, const std::string& code);

    static bool isHuShenStock(std::int64_t setcode);
    static QString GetGDRDesByFlag(std::int32_t flag);
    static QString GetSpecCDRStr(std::uint32_t type);
    static QString GetCDRInfo(const SinHqInfo& q, const std::string& breed);
    static QString getOpenStatus(std::int64_t setcode, std::int32_t status);
    static QString GetJyZtInfo(const SinHqInfo& q, const std::string& breed);
    static QString GetPhInfo(const SinHqInfo& q, const std::string& breed);
    static QString GetJysjjInfo(std::int32_t type, const std::string& breed);
    static float GetKcbBasePrice(const SinHqInfo& q);
    static float GetKcbBasePrice2(const SinHqInfo& q);
    static QString GetSpecStr2(std::uint32_t type);
    static QString GetSpecStr(std::uint32_t type, std::uint32_t status, const SinHqInfo& q);
    static QString GetGgDesc(const SinHqInfo& q, const std::string& breed);

    // The price cage of the band: buy ceiling and sell floor (0 for none), each on the
    // security's price grid and never beyond its 2 %.
    static float buyCeiling(const SinHqInfo& q);
    static float sellFloor(const SinHqInfo& q);

    // "股本" from total shares and "流通" from float shares, both in units of 10,000; a security
    // without shares (a bond, an index) shows the panel's no-data mark, as its 换手 does.
    static constexpr QStringView kNoShares = u"－";
    static QString shareCapitalText(double j);
    static QString floatSharesText(double a);
    // Volume and amount of the band, empty before the first trade.
    static QString volumeText(const SinHqInfo& q);
    static QString amountText(const SinHqInfo& q);
    // "亿"/"万" text of the index table's volume and amount rows.
    static QString largeNumberText(double v);

private:
    static QString cdrNote(const SinHqInfo& q);
};

}  // namespace etrade
