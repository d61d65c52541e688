#pragma once
// A periodic report of a listed company: the first-quarter, half-year and third-quarter
// reports and the annual one, each due by a fixed day after its period ends (30 April,
// 31 August, 31 October, and 30 April of the next year for the annual report). The demo
// market's company data shows the reports already due on its trade date.

#include <cstdint>
#include <string>

namespace demomarket {

struct ReportPeriod {
    int year = 0;
    int quarter = 4;  // 1 first quarter, 2 half year, 3 third quarter, 4 the whole year

    // The newest report due before `date` (yyyymmdd), and the newest annual one.
    static ReportPeriod newestBefore(std::int32_t date);
    static ReportPeriod newestAnnualBefore(std::int32_t date);

    std::int32_t periodEnd() const;  // yyyymmdd
    std::int32_t dueDate() const;  // yyyymmdd
    // "2026年三季报", "2026年中报", "2026年一季报", "2025年年报" (UTF-8).
    std::string label() const;
};

}  // namespace demomarket
