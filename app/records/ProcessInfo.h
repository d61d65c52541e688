#pragma once

#include "records/StockInfo.h"

#include <cstdint>
#include <string>

namespace etrade {

// One result of the keyboard search: a page to open. A security opens page 6001 with both
// parameters -1; function shortcuts carry their own type id and parameters.
struct ProcessInfo {
    std::int32_t setcode = 0;
    std::string showcode;
    std::string gpcode;
    std::string gpname;
    std::int32_t typeID = 0;
    std::int32_t paraOne = 0;
    std::int32_t paraTwo = 0;

    static constexpr std::int32_t kStockPage = 6001;

    // The result that opens a security's single-stock page.
    static ProcessInfo ofStock(const StockInfo& s) {
        ProcessInfo p;
        p.showcode = s.gpcode;
        p.gpcode = s.gpcode;
        p.gpname = s.gpname;
        p.setcode = s.setcode;
        p.typeID = kStockPage;
        p.paraOne = -1;
        p.paraTwo = -1;
        return p;
    }

    bool operator==(const ProcessInfo&) const = default;
};

}  // namespace etrade
