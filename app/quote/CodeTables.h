#pragma once
// The code tables of the data hub: the two markets' security lists, their paging from the
// host base data on, and the keyboard search over them. The tables are plain fields (the
// startup and the code-list cache fill them); the searches keep indexes of their own.

#include "records/Bytes.h"
#include "records/GpdmlInfo.h"
#include "records/StockInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

struct HqResultData;
struct ProcessInfo;

class CodeTables {
public:
    virtual ~CodeTables() = default;

    std::vector<StockInfo> szStockArray;
    std::vector<StockInfo> shStockArray;
    std::int16_t szStockNum = 0;
    std::int16_t shStockNum = 0;
    std::int16_t szStockRec = 0;
    std::int16_t shStockRec = 0;
    bool initStockChainFlag = false;
    GpdmlInfo gpdmlInfo;

    static Bytes getHostBaseDataReqEx();  // function 4200
    // Decodes a 4200 answer: server clock offsets, host date, code-table sizes, and empties
    // the code tables. A missing or short answer changes nothing and gives false.
    virtual bool getHostBaseDataAnsEx(const HqResultData& result) = 0;

    static Bytes getAllStockChainReq(std::int32_t setcode, std::int32_t offset, std::int32_t wantnum);
    // Appends the page's records to their market's table; the number of records decoded
    // (only whole records present), or the answer's count when that is 0 or negative.
    virtual std::int32_t getAllStockChainAsn(const HqResultData& result) = 0;
    // Paging both code tables, Shenzhen first: the market still short of its announced count
    // (szStockNum, shStockNum) is the one a page is asked for and counted to, so that a page
    // is never counted for the other market. The next request, or nothing when both are met.
    virtual std::optional<Bytes> nextCodePageReq(std::int32_t pageSize) const = 0;
    // Decodes a page into the market awaiting one and adds its records to that market's
    // received count (saturating); the records taken, 0 or less for an empty or bad page.
    // Nothing when neither market awaits a page.
    virtual std::optional<std::int32_t> takeCodePage(const HqResultData& result) = 0;

    virtual std::optional<StockInfo> searchNextStockInfo(std::string_view gpcode, std::int32_t setcode) const = 0;
    virtual std::optional<StockInfo> searchPreStockInfo(std::string_view gpcode, std::int32_t setcode) const = 0;
    virtual std::string searchStockName(std::string_view gpcode, std::int32_t setcode) const = 0;
    // Whether the market's table lists the code; nothing while that table is not whole (its
    // count unknown or its pages still coming), since only then does a missing code mean
    // that the market has no such security.
    virtual std::optional<bool> holdsCode(std::string_view gpcode, std::int32_t setcode) const = 0;
    virtual void getSearchResult(std::string_view key, std::vector<ProcessInfo>& results) const = 0;
};

}  // namespace etrade
