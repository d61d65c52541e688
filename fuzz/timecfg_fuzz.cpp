// "timecfg.ini" as it may lie on disk: every line becomes a record and lookups stay inside
// the table, with at most five sections per record.
#include "marketdata/TradeTimeTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTradeTimeTable table;
    table.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (short market : {0, 1, 8, 74, 200})
        for (const char* code : {"600000", "", "88"}) {
            const TRADETIME record = table.Find(market, code);
            if (record.sectionCount < 0 || record.sectionCount > 5) std::abort();
            if (record.name[sizeof(record.name) - 1] != '\0' || record.prefix[sizeof(record.prefix) - 1] != '\0')
                std::abort();
        }
    return 0;
}
