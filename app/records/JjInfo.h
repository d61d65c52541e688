#pragma once

#include "foundation/KeyedArchiver.h"

#include "records/JjZhInfo.h"
#include "records/JjdmInfo.h"
#include "records/JjgsInfo.h"

#include "foundation/Clock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

// The fund (or wealth-product) data of a trade login. The dictionaries, the two
// subscription lists and the counts are derived from the three archived lists; whoever
// fills the lists keeps them in step (addProduct, addAccount, rebuildIndexes).
struct JjInfo {
    using Date = platform::SystemClock::time_point;

    bool bqueryjjzhflag = false;
    std::int16_t njjzhztbz = 0;
    std::int16_t njjnum = 0;  // products in jjdminfo
    std::int16_t nkrgjjnum = 0;  // products in jjrgdminfo
    std::int16_t nksgjjnum = 0;  // products in jjsgdminfo
    std::string strjjzhztbz;
    std::vector<JjZhInfo> jjzhinfo;
    std::vector<JjdmInfo> jjdminfo;
    std::map<std::string, JjZhInfo, std::less<>> jjzhdict;  // by company code; the later wins
    std::map<std::string, JjdmInfo, std::less<>> jjdmdict;  // by product code; the later wins
    std::vector<JjdmInfo> jjsgdminfo;  // products with state 0
    std::vector<JjdmInfo> jjrgdminfo;  // products with state 1
    std::vector<JjgsInfo> jjgsinfo;
    std::optional<Date> savedate;

    // Empties the lists and dictionaries and zeroes the three counts.
    void releasejjinfos();

    // Appends a product to the list, the dictionary and its subscription list, and counts it.
    void addProduct(const JjdmInfo& product);
    // Appends an account to the list and the dictionary.
    void addAccount(const JjZhInfo& account);
    // Rebuilds the derived fields from jjzhinfo and jjdminfo (after a restore).
    void rebuildIndexes();

    const JjdmInfo* GetJjdmInfo(std::string_view jjdm) const;
    // The short description of the product, or the code itself when no product has it.
    std::string GetJJDescribe(std::string_view jjdm) const;

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "JjInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static JjInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const JjInfo&) const = default;
};

}  // namespace etrade
