#include "records/GdInfo.h"

#include "records/RecordArchive.h"
#include "records/RecordDate.h"

#include <array>

namespace etrade {
namespace {

constexpr std::array<std::int32_t, 7> kMarketCodes = {0, 2, 1, 3, 12, 13, 14};

bool onSide(std::int32_t side, std::int32_t wttype) {
    const bool shanghai = wttype == 1 || wttype == 3;
    return side == 1 ? shanghai : side == 0 ? !shanghai : false;
}

}  // namespace

GdInfo::Market GdInfo::market(std::int32_t wttype) {
    switch (wttype) {
    case 0: return {&m_SZA_MainFlag, &m_SZA_MainGd, &m_SZA_MainxyFlag, &m_SZA_MainxyGd, &m_SZAGDNUM};
    case 2: return {&m_SZB_MainFlag, &m_SZB_MainGd, &m_SZB_MainxyFlag, &m_SZB_MainxyGd, &m_SZBGDNUM};
    case 1: return {&m_SHA_MainFlag, &m_SHA_MainGd, &m_SHA_MainxyFlag, &m_SHA_MainxyGd, &m_SHAGDNUM};
    case 3: return {&m_SHB_MainFlag, &m_SHB_MainGd, &m_SHB_MainxyFlag, &m_SHB_MainxyGd, &m_SHBGDNUM};
    case 12: return {&m_SBA_MainFlag, &m_SBA_MainGd, &m_SBA_MainxyFlag, &m_SBA_MainxyGd, &m_SBAGDNUM};
    case 13: return {&m_SBB_MainFlag, &m_SBB_MainGd, &m_SBB_MainxyFlag, &m_SBB_MainxyGd, &m_SBBGDNUM};
    case 14: return {&m_SBG_MainFlag, &m_SBG_MainGd, &m_SBG_MainxyFlag, &m_SBG_MainxyGd, &m_SBGGDNUM};
    default: return {nullptr, nullptr, nullptr, nullptr, nullptr};
    }
}

const GdmxInfo* GdInfo::row(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= gddms.size()) return nullptr;
    return &gddms[static_cast<std::size_t>(index)];
}

void GdInfo::resetflag() { *this = GdInfo{}; }

void GdInfo::releasegdmxs() {
    gddms.clear();
    resetflag();
}

void GdInfo::CalcGdInfo(std::int32_t loginType, std::string_view rawzjzh) {
    m_gdcount = static_cast<std::int16_t>(gddms.size());
    if (m_gdcount == 0) {
        resetflag();
        return;
    }
    bool bOnly = true;
    std::array<std::int32_t, 15> firstOfMarket;
    firstOfMarket.fill(-1);
    for (std::size_t i = 0; i < gddms.size(); ++i) {
        const GdmxInfo& gd = gddms[i];
        const auto index = static_cast<std::int32_t>(i);
        if (gd.wttype != 2 && gd.wttype != 3) bOnly = false;
        Market m = market(gd.wttype);
        if (m.mainFlag == nullptr) continue;
        auto& first = firstOfMarket[static_cast<std::size_t>(gd.wttype)];
        if (first < 0) first = index;
        if (gd.bxyjygd && *m.xyFlag != 1) {
            *m.xyFlag = 1;
            *m.xyGd = index;
        }
        if (*m.mainFlag != 1) {
            const bool ownMarket = loginType == gd.wttype;
            if (!ownMarket || (!rawzjzh.empty() && gd.gddm.find(rawzjzh) != std::string::npos)) {
                *m.mainFlag = 1;
                *m.mainGd = index;
            }
        }
        ++*m.count;
    }
    for (std::int32_t code : kMarketCodes) {
        Market m = market(code);
        const std::int32_t first = firstOfMarket[static_cast<std::size_t>(code)];
        if (first >= 0 && *m.mainFlag != 1) {
            *m.mainFlag = 1;
            *m.mainGd = first;
        }
    }
    m_bsfcguser = bOnly;
}

const GdmxInfo* GdInfo::mainGd(std::int32_t wttype) const {
    Market m = const_cast<GdInfo*>(this)->market(wttype);
    return m.mainFlag != nullptr && *m.mainFlag == 1 ? row(*m.mainGd) : nullptr;
}

const GdmxInfo* GdInfo::mainxyGd(std::int32_t wttype) const {
    Market m = const_cast<GdInfo*>(this)->market(wttype);
    return m.xyFlag != nullptr && *m.xyFlag == 1 ? row(*m.xyGd) : nullptr;
}

std::int32_t GdInfo::GetZhlbFromGddm(std::string_view gddm) const {
    const GdmxInfo* gd = GetGddm(gddm);
    return gd != nullptr ? gd->wttype : 0;
}

const GdmxInfo* GdInfo::GetGddm(std::string_view gddm) const {
    for (const GdmxInfo& gd : gddms) {
        if (gd.gddm == gddm) return &gd;
    }
    return nullptr;
}

bool GdInfo::IsMainGd(std::string_view gddm) const {
    if (gddm.empty()) return false;
    for (std::int32_t code : kMarketCodes) {
        const GdmxInfo* main = mainGd(code);
        if (main != nullptr && main->gddm == gddm) return true;
    }
    return false;
}

std::string GdInfo::GetMainGdStr(std::string_view gddm) const { return IsMainGd(gddm) ? "(主)" : ""; }

std::int32_t GdInfo::GetGdCountBySc(std::int32_t side) const {
    std::int32_t count = 0;
    for (const GdmxInfo& gd : gddms) {
        if (onSide(side, gd.wttype)) ++count;
    }
    return count;
}

const GdmxInfo* GdInfo::GetGdMxByScIndex(std::int32_t side, std::int32_t index) const {
    std::int32_t position = 0;
    for (const GdmxInfo& gd : gddms) {
        if (!onSide(side, gd.wttype)) continue;
        if (position++ == index) return &gd;
    }
    return nullptr;
}

std::int32_t GdInfo::GetGdIndexBySc(std::int32_t side, const GdmxInfo* row) const {
    if (row == nullptr) return -1;
    std::int32_t position = 0;
    for (const GdmxInfo& gd : gddms) {
        if (!onSide(side, gd.wttype)) continue;
        if (&gd == row) return position;
        ++position;
    }
    return -1;
}

}  // namespace etrade

namespace etrade {

// Only the rows and the save date are stored; the choices are made again by CalcGdInfo.
void GdInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    const GdInfo& set = *this;
    encodeRecords(coder, "GdInfogddms", set.gddms);
    encodeRecordDate(coder, "GdInfosavedate", set.savedate);
}

GdInfo GdInfo::initWithCoder(const platform::KeyedUnarchiver& coder) {
    GdInfo set;
    set.gddms = decodeRecords<GdmxInfo>(coder, "GdInfogddms");
    set.savedate = decodeRecordDate(coder, "GdInfosavedate");
    return set;
}

}  // namespace etrade
