#pragma once
// Pairs of a company's Hong Kong share and its A or B share, from "config/ahblock.xml" of
// the home folder: "ITEM" elements under the root and "Classification", each with
// "HKcode", "HKsetcode", "ABcode" and "ABsetcode" (items missing one are skipped). Lookups
// match the code alone; the market number a caller gives does not take part, as the pairs'
// market numbers have never told two pairs of one code apart. The shared instance loads at
// first use; main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

class AHBlockInfo {
public:
    // Hong Kong code, its market number, A/B code, its market number.
    using Pair = std::array<std::string, 4>;

    static AHBlockInfo& sharedInstance();
    // Loads the pairs from the home folder (ending in "/").
    explicit AHBlockInfo(std::string homePath);

    void initXML();
    // The Hong Kong code and market number of an A/B code, or nothing.
    std::optional<std::array<std::string, 2>> GetHStock(const std::string& code, std::uint64_t setcode) const;
    // The A/B code and market number of a Hong Kong code, or nothing.
    std::optional<std::array<std::string, 2>> GetABStock(const std::string& code, std::uint64_t setcode) const;
    const std::vector<Pair>& ahInfo() const { return ahInfo_; }

private:
    std::string homePath_;
    std::vector<Pair> ahInfo_;
};

}  // namespace bridge
