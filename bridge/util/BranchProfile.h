#pragma once
// Lookups in the broker profile "jycfg/eTrade.xml": one broker's branches and account-range
// map, the branch of a fund account, the full account built from a branch prefix, one
// broker's login modes and the list of brokers. Every lookup loads the document afresh and
// keeps nothing; the records are the caller's and keep their fixed capacities, so a profile
// with more items than they hold is read up to the capacity and no further.
//
// A profile that cannot be read or parsed gives false and leaves the record as it was. A
// missing attribute reads as the empty text, and a number as its leading decimal digits (0
// when there are none). Any thread; no state.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bridge {

struct BranchMapInfo {
    static constexpr int kMaxBranches = 500;
    static constexpr int kMaxMapEntries = 30;
    static constexpr int kMaxRanges = 10;

    struct MapEntry {
        std::array<std::int32_t, kMaxRanges> low{};
        std::array<std::int32_t, kMaxRanges> high{};
        std::int32_t rangeCount = 0;
        std::uint16_t id = 0;
        std::int16_t hostType = 0;
    };

    std::int32_t branchCount = 0;
    std::array<std::array<char, 6>, kMaxBranches> branchIds{};  // NUL-padded, not terminated
    std::array<std::array<char, 50>, kMaxBranches> branchNames{};
    std::array<std::int32_t, kMaxBranches> branchHostTypes{};
    std::array<char, kMaxBranches> branchNoPrefix{};
    std::array<std::array<char, 10>, kMaxBranches> branchPrefixes{};
    std::int32_t mapCount = 0;
    std::int32_t mustAccountLen = 0;
    std::int32_t headLen = 0;
    std::array<MapEntry, kMaxMapEntries> map{};
};

struct LoginModeInfo {
    static constexpr int kMaxModes = 20;
    struct Mode {
        std::int32_t accountType = 0;
        std::array<char, 20> prompt{};
        std::array<char, 20> hostType{};
    };
    std::int32_t count = 0;
    std::array<Mode, kMaxModes> modes{};
};

struct ClassificationInfo {
    static constexpr int kMaxBrokers = 150;
    struct Broker {
        std::array<char, 32> name{};
        std::array<char, 32> tag{};
        std::int32_t qsId = 0;
        std::array<char, 16> shortName{};
        std::int32_t hqSite = 0, ptjySite = 0, xyjySite = 0, qhjySite = 0, otcjySite = 0;
        std::int32_t mustTXMM = 0, mustDTKL = 0, zjzhMaxLen = 0;
    };
    std::int32_t count = 0;
    std::array<Broker, kMaxBrokers> brokers{};
};

// The profile's texts stay in the bytes of the file; the branch names are copied as they are.
bool LoadBranchMapInfo(const std::string& profilePath, BranchMapInfo& info, int brokerId);
// The same over a profile already in memory (what the file would hold).
bool LoadBranchMapInfoFromText(std::string_view profileText, BranchMapInfo& info, int brokerId);
// The id of the first map entry with a range holding the account's first head-length
// digits (as a number), or -1.
int FindBranchIdByAccount(const BranchMapInfo& info, std::string_view account);
// The branch's prefix (its id when it has none), "0" characters up to the wanted length,
// then the short account, cut to the output size; false when refused.
bool BuildFullAccount(const BranchMapInfo& info, int branchIndex, int wantedLength, int accountKind,
                      std::string_view shortAccount, char* out, int outSize);
bool LoadLoginModeInfo(const std::string& profilePath, LoginModeInfo& info, int brokerId);
bool LoadClassificationInfo(const std::string& profilePath, ClassificationInfo& info);

}  // namespace bridge
