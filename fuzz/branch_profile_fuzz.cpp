// Broker profiles ("jycfg/eTrade.xml") as the unpacked resources hold them: any bytes must
// load or fail cleanly, the records must keep within their capacities, and the account
// search and the full-account builder must answer any account over what was read.
//
//   [broker id][head length][account length][account][profile text]
#include "bridge/util/BranchProfile.h"

#include "support/FuzzInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzzinput::Input in(data, size);
    const int brokerId = in.Byte();
    const int headLength = in.Byte();
    const auto accountBytes = in.Sized();
    const std::string account(accountBytes.begin(), accountBytes.end());
    const std::string profile = in.RestText();

    auto info = std::make_unique<bridge::BranchMapInfo>();
    if (!bridge::LoadBranchMapInfoFromText(profile, *info, brokerId)) return 0;
    if (info->branchCount < 0 || info->branchCount > bridge::BranchMapInfo::kMaxBranches) std::abort();
    if (info->mapCount < 0 || info->mapCount > bridge::BranchMapInfo::kMaxMapEntries) std::abort();
    for (const auto& entry : info->map) {
        if (entry.rangeCount < 0 || entry.rangeCount > bridge::BranchMapInfo::kMaxRanges) std::abort();
    }
    const int branch = bridge::FindBranchIdByAccount(*info, account);
    if (branch < -1 || branch > 65535) std::abort();
    info->headLen = headLength - 16;
    (void)bridge::FindBranchIdByAccount(*info, account);
    char full[24];
    for (int index = -1; index <= std::min(info->branchCount, 3); ++index) {
        const bool built = bridge::BuildFullAccount(*info, index, headLength, 8, account, full, sizeof full);
        if (built && strnlen(full, sizeof full) >= sizeof full) std::abort();
    }
    return 0;
}
