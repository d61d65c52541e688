#pragma once
// The periodic reports of a demo company: its revenue and net profit, accumulated from the
// start of each year to a report's period end, and the net assets behind them. Every page
// that speaks of a company's earnings (the company data, the quote's price-earnings ratio,
// the finance record) takes its figures from here, so they agree with one another.
//
// Like the walk, the figures are counted back from the trade date's newest report, not
// from the calendar: the newest full year earns what puts the company at a price-earnings
// ratio of 8 to 48 at its last price (a B share's in yuan at the demo's rate), and each year
// before earned a little less or more. Every figure is in yuan, as the reports state them.
// Per-share figures are on the trade date's total shares: a bonus issue restates the
// earnings per share of the years before it, as a company's newer reports state them.

#include "demomarket/ReportPeriod.h"
#include "demomarket/Security.h"

#include <cstdint>

namespace demomarket {

struct CompanyReport {
    ReportPeriod period;
    double revenue = 0;  // yuan, from the start of the year to the period's end
    double netProfit = 0;  // yuan, over the same span
    double netAssets = 0;  // yuan, at the period's end
    double shares = 0;  // 10 000 shares

    double eps() const;  // yuan a share, over the report's span
    // The report's earnings per share as for a whole year: a quarter's span scaled to four.
    double annualisedEps() const;
    double roe() const;  // per cent, over the report's span
};

class CompanyReports {
public:
    CompanyReports(const Security& s, std::int32_t tradeDate);

    CompanyReport report(ReportPeriod period) const;
    // The newest report due before the trade date.
    CompanyReport newest() const { return report(ReportPeriod::newestBefore(tradeDate_)); }
    // The price-earnings ratio of `price` (in the security's trading currency) on the newest
    // report, annualised, worked out in yuan; 0 where the company earned nothing.
    double priceEarnings(double price) const;

private:
    // The whole year's figures of `year`.
    double yearProfit(int year) const;
    double margin(int year) const;  // net profit over revenue
    // Keys of a year counted back from the newest report's year, as the walk counts days.
    std::uint64_t yearsBack(int year) const;

    const Security& security_;
    std::int32_t tradeDate_;
    int newestYear_;
    double newestYearProfit_;
};

}  // namespace demomarket
