#pragma once
// The keyboard search as a plain walk over the code tables, its rules spelled out once
// more: the reference the hub's indexed search is tested against, and the baseline its
// benchmark is timed against.

#include "quote/EGetData.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace plaincodesearch {

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool startsFolded(const std::string& text, const std::string& key) {
    if (text.size() < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (lower(text[i]) != lower(key[i])) return false;
    return true;
}

inline std::vector<etrade::ProcessInfo> plainScan(const etrade::EGetData& h, const std::string& key) {
    constexpr std::size_t kMax = etrade::EGetData::kMaxSearchResults;
    std::vector<etrade::ProcessInfo> found;
    for (const etrade::CommandRecord& c : h.commandArray()) {
        if (found.size() >= kMax) break;
        if (!startsFolded(c.sign, key)) continue;
        etrade::ProcessInfo p;
        p.showcode = c.showcode;
        p.gpcode = c.gpcode;
        p.gpname = c.gpname;
        p.setcode = std::atoi(c.setcode.c_str());
        p.typeID = std::atoi(c.typeid_.c_str());
        p.paraOne = std::atoi(c.paraone.c_str());
        p.paraTwo = std::atoi(c.paratwo.c_str());
        found.push_back(std::move(p));
    }
    const char first = key.empty() ? '\0' : key.front();
    const bool digits = first >= '0' && first <= '9';
    if (!digits && !(first >= 'A' && first <= 'Z')) return found;
    std::vector<std::string> swapped;
    for (auto [from, to] : {std::pair{'X', 'H'}, {'H', 'X'}, {'L', 'N'}, {'N', 'L'}, {'C', 'Z'}, {'Z', 'C'}}) {
        if (digits || key.find(from) == std::string::npos) continue;
        std::string s = key;
        std::replace(s.begin(), s.end(), from, to);
        swapped.push_back(std::move(s));
    }
    for (int market : {0, 1}) {
        const auto& list = market == 0 ? h.szStockArray : h.shStockArray;
        const int announced = market == 0 ? h.szStockNum : h.shStockNum;
        const std::size_t n = std::min<std::size_t>(list.size(), static_cast<std::size_t>(std::max(announced, 0)));
        for (std::size_t i = 0; i < n && found.size() < kMax; ++i) {
            const etrade::StockInfo& s = list[i];
            const std::string& text = digits ? s.gpcode : s.gpspell;
            bool match = startsFolded(text, key) || text.find(key) != std::string::npos;
            for (std::size_t k = 0; !match && k < swapped.size(); ++k) match = startsFolded(text, swapped[k]);
            if (match) found.push_back(etrade::ProcessInfo::ofStock(s));
        }
    }
    return found;
}

}  // namespace plaincodesearch
