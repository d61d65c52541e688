#include "records/Tradeccf.h"

#include <algorithm>
#include <array>

namespace etrade {

namespace {

// An empty prefix would make every code a pledge code; it never matches.
bool strictPrefix(std::string_view prefix, std::string_view code) {
    return !prefix.empty() && prefix.size() < code.size() && code.substr(0, prefix.size()) == prefix;
}

bool contains(const std::vector<std::string>& list, std::string_view code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

void Tradeccf::loadTradeccf() {
    lcgsdm = {"88", "98"};
    exceptlcgsdm = {"88"};
    gsdm_selgds = {Gsdm_Selgd{0, "98"}, Gsdm_Selgd{1, "99"}};
    bweaktip = false;
    m_bjjzndtex = true;
    m_bAllowBjnull = 0;
}

bool Tradeccf::Islcgsdm(std::string_view code) const { return contains(lcgsdm, code); }

bool Tradeccf::IsExceptLcgsdm(std::string_view code) const { return contains(exceptlcgsdm, code); }

bool Tradeccf::IsZyckgpdm(std::string_view code) const {
    if (code.empty()) return false;
    static constexpr std::array<std::string_view, 5> kBuiltIn{"09", "104", "105", "106", "107"};
    for (std::string_view prefix : kBuiltIn)
        if (strictPrefix(prefix, code)) return true;
    for (const std::string& prefix : zyckgpdms)
        if (strictPrefix(prefix, code)) return true;
    return false;
}

std::int32_t Tradeccf::GetGsType(std::string_view code) const {
    for (const Gsdm_Selgd& entry : gsdm_selgds)
        if (entry.gsdm == code) return entry.type;
    return -1;
}

}  // namespace etrade
