#include "demomarket/CompanyReports.h"

#include "demomarket/DemoMarket.h"
#include "demomarket/DemoRandom.h"

namespace demomarket {

double CompanyReport::eps() const { return shares > 0 ? netProfit / (shares * 10000.0) : 0; }

double CompanyReport::annualisedEps() const { return eps() * 4.0 / period.quarter; }

double CompanyReport::roe() const { return netAssets > 0 ? netProfit / netAssets * 100.0 : 0; }

CompanyReports::CompanyReports(const Security& s, std::int32_t tradeDate)
    : security_(s), tradeDate_(tradeDate), newestYear_(ReportPeriod::newestBefore(tradeDate).year) {
    // Earnings are in yuan: a B share's price counts at the demo's rate.
    const double lastPrice = DemoMarket::walk(s).back().close * DemoMarket::yuanPerUnit(s);
    const double priceEarnings = 8 + 40 * uniform(s.seed, 53);
    newestYearProfit_ = s.totalShares * 10000.0 * lastPrice / priceEarnings;
}

std::uint64_t CompanyReports::yearsBack(int year) const {
    return static_cast<std::uint64_t>(newestYear_ >= year ? newestYear_ - year : 0);
}

double CompanyReports::yearProfit(int year) const {
    double profit = newestYearProfit_;
    // Each year grew by -12 to +28 per cent on the one before.
    for (int y = newestYear_; y > year; --y) profit /= 0.88 + 0.4 * uniform(security_.seed, 90, yearsBack(y));
    return profit;
}

double CompanyReports::margin(int year) const {
    return (0.05 + 0.2 * uniform(security_.seed, 91)) * (0.9 + 0.2 * uniform(security_.seed, 92, yearsBack(year)));
}

CompanyReport CompanyReports::report(ReportPeriod period) const {
    CompanyReport r;
    r.period = period;
    r.shares = security_.totalShares;
    const double year = yearProfit(period.year);
    // A quarter's span earns its share of the year, give or take a tenth.
    const double share = period.quarter >= 4 ? 1.0
                                             : period.quarter / 4.0 *
            (0.9 +
             0.2 *
                 uniform(security_.seed, 93, yearsBack(period.year) * 4 + static_cast<std::uint64_t>(period.quarter)));
    r.netProfit = year * share;
    r.revenue = r.netProfit / margin(period.year);
    // A return on equity of 6 to 22 per cent over the whole year.
    r.netAssets = year / (0.06 + 0.16 * uniform(security_.seed, 94, yearsBack(period.year)));
    return r;
}

double CompanyReports::priceEarnings(double price) const {
    const double eps = newest().annualisedEps();
    return eps > 0 ? price * DemoMarket::yuanPerUnit(security_) / eps : 0;
}

}  // namespace demomarket
