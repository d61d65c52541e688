#include "demomarket/ReportPeriod.h"

#include <array>

namespace demomarket {

namespace {

constexpr std::array<std::int32_t, 4> kPeriodEnds = {331, 630, 930, 1231};
constexpr std::array<const char*, 4> kNames = {"一季报", "中报", "三季报", "年报"};

}  // namespace

ReportPeriod ReportPeriod::newestBefore(std::int32_t date) {
    // Newest period first; the first quarter of a year outranks the annual report of the
    // year before, due the same day.
    for (ReportPeriod r{date / 10000, 4};;
         r = r.quarter > 1 ? ReportPeriod{r.year, r.quarter - 1} : ReportPeriod{r.year - 1, 4})
        if (r.dueDate() < date) return r;
}

ReportPeriod ReportPeriod::newestAnnualBefore(std::int32_t date) {
    for (ReportPeriod r{date / 10000, 4};; --r.year)
        if (r.dueDate() < date) return r;
}

std::int32_t ReportPeriod::periodEnd() const {
    return year * 10000 + kPeriodEnds[static_cast<std::size_t>(quarter - 1)];
}

std::int32_t ReportPeriod::dueDate() const {
    switch (quarter) {
    case 1: return year * 10000 + 430;
    case 2: return year * 10000 + 831;
    case 3: return year * 10000 + 1031;
    default: return (year + 1) * 10000 + 430;
    }
}

std::string ReportPeriod::label() const {
    return std::to_string(year) + "年" + kNames[static_cast<std::size_t>(quarter - 1)];
}

}  // namespace demomarket
