#include "quoteserver/CompanyPages.h"

#include "demomarket/CompanyReports.h"
#include "demomarket/DemoMarket.h"
#include "demomarket/DemoRandom.h"
#include "demomarket/ReportPeriod.h"

#include <cstdarg>
#include <cstdio>

namespace quoteserver {

namespace {

// printf into a std::string, for the texts below.
__attribute__((format(printf, 1, 2))) std::string f10Line(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// yyyymmdd as yyyy-mm-dd.
std::string dashed(std::int32_t date) { return f10Line("%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100); }

// A payout per 10 shares as the pages write it, in the currency `unit` the share trades and
// pays in: "送3股派2.78元" or "派0.35美元".
std::string scheme(const demomarket::ExRights& e, std::string_view unit) {
    std::string t = e.bonusPer10 > 0 ? f10Line("送%.0f股", static_cast<double>(e.bonusPer10)) : std::string();
    return t + f10Line("派%.2f", static_cast<double>(e.cashPer10)) + std::string(unit);
}

// The last price, or before the day's first trade the close before.
double latestPrice(const quoteserver::SnapshotValues& v) { return static_cast<double>(v.nowP > 0 ? v.nowP : v.closeP); }

// The day's change in per cent of the close before (none before the first trade).
double changePercent(const quoteserver::SnapshotValues& v) {
    return v.closeP > 0 && v.nowP > 0 ? static_cast<double>((v.nowP - v.closeP) / v.closeP * 100) : 0.0;
}

// `text` followed by spaces to `columns` display columns (a CJK character takes two).
std::string padded(const std::string& text, std::size_t columns) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            ++width;
        else if (c >= 0xC0)
            width += 2;  // a lead byte: one wide character
    }
    return text + std::string(columns > width ? columns - width : 0, ' ');
}

// A line whose figures follow the market's clock, padded to one width: every page keeps its
// length at every moment of the day, so that the byte ranges the titles name hold whenever
// the text is asked for. (Its GB18030 bytes are its display columns: one for ASCII, two for
// each CJK character.)
std::string movingLine(const std::string& text) {
    constexpr std::size_t kColumns = 60;
    return padded(text, kColumns) + "\r\n";
}

}  // namespace

double CompanyPages::u(std::uint64_t k, std::uint64_t j) const {
    return demomarket::uniform(facts_.security->seed, 80 + k, j);
}

bool CompanyPages::fund() const { return facts_.security->kind == demomarket::Security::Kind::Fund; }

std::vector<std::string> CompanyPages::titles() const {
    if (fund()) return {kFundTitles.begin(), kFundTitles.end()};
    if (facts_.security->isIndex()) return {kIndexTitles.begin(), kIndexTitles.end()};
    return {kTitles.begin(), kTitles.end()};
}

std::string CompanyPages::page(std::size_t i) const {
    const demomarket::Security& s = *facts_.security;
    const std::vector<std::string> all = titles();
    std::string t = "【" + all[i % all.size()] + "】" + s.name + "(" + s.code + ")\r\n\r\n";
    if (fund()) return t + (i % all.size() == 0 ? fundNotes() : fundProfile());
    if (s.isIndex()) return t + (i % all.size() == 0 ? indexNotes() : indexProfile());
    switch (i) {
    case 0: return t + latestNotes();
    case 1: return t + profile();
    case 2: return t + finances();
    case 3: return t + holders();
    case 4: return t + shareCapital();
    default: return t + dividends();
    }
}

std::string CompanyPages::fundNotes() const {
    const SnapshotValues& v = facts_.snapshot;
    const int decimals = facts_.security->decimals;
    std::string t = movingLine(f10Line("★最新价：%.*f元  涨跌幅：%.2f%%", decimals, latestPrice(v), changePercent(v)));
    t += movingLine(f10Line("★%s 单位净值：%.4f元", dashed(tradeDate()).c_str(), static_cast<double>(v.jjjz)));
    return t;
}

std::string CompanyPages::fundProfile() const {
    const demomarket::Security& s = *facts_.security;
    std::string t = "基金名称：" + s.name + "\r\n";
    t += "基金类型：上市交易型开放式基金\r\n";
    t += "上市日期：" + dashed(demomarket::DemoMarket::listingDate(s)) + "\r\n";
    t += f10Line("基金份额：%.0f万份\r\n", static_cast<double>(s.totalShares));
    return t;
}

std::string CompanyPages::indexNotes() const {
    const SnapshotValues& v = facts_.snapshot;
    // An index's level is in points; its turnover sums what its securities traded, in yuan.
    std::string t = movingLine(f10Line("★最新点位：%.2f  涨跌幅：%.2f%%", latestPrice(v), changePercent(v)));
    t += movingLine(f10Line("★%s 成交额：%.2f亿元", dashed(tradeDate()).c_str(), static_cast<double>(v.amount) / 1e8));
    t += "★指数不是公司，没有公司资料。\r\n";
    return t;
}

std::string CompanyPages::indexProfile() const {
    const demomarket::Security& s = *facts_.security;
    std::string t = "指数名称：" + s.name + "\r\n";
    t += "指数代码：" + s.code + "\r\n";
    t += "编制方法：成份证券按总股本加权\r\n";
    t += f10Line("成份证券：%zu只\r\n", facts_.constituents);
    t += f10Line("基点：%.0f点\r\n", static_cast<double>(s.baseClose));
    return t;
}

std::string CompanyPages::latestNotes() const {
    const SnapshotValues& v = facts_.snapshot;
    const std::string unit(demomarket::DemoMarket::currencyUnit(*facts_.security));
    // The price in the security's own decimals and currency, as the quote pages have it (0.515,
    // not 0.51; a B share's in dollars); the reports' figures are in yuan.
    std::string t = movingLine(f10Line("★最新价：%.*f%s  涨跌幅：%.2f%%", facts_.security->decimals, latestPrice(v),
                                       unit.c_str(), changePercent(v)));
    const demomarket::CompanyReports reports(*facts_.security, tradeDate());
    const demomarket::CompanyReport report = reports.newest();
    const demomarket::CompanyReport before = reports.report({report.period.year - 1, report.period.quarter});
    t += f10Line("★%s：每股收益%.3f元，净利润%.2f亿元，营业收入同比增长%.2f%%\r\n", report.period.label().c_str(),
                 report.eps(), report.netProfit / 1e8, (report.revenue / before.revenue - 1) * 100);
    if (!facts_.exRights.empty()) {
        const demomarket::ExRights& e = facts_.exRights.back();
        // The annual meeting approved the payout three weeks of trading before it was paid.
        const int meeting = e.dayIndex >= 15 ? e.dayIndex - 15 : 0;
        t += f10Line("★%s 年度股东大会审议通过%d年度利润分配方案\r\n",
                     dashed((*facts_.days)[static_cast<std::size_t>(meeting)]).c_str(), e.fiscalYear);
        t += f10Line("★%d年度分红：每10股%s，除权除息日%s\r\n", e.fiscalYear, scheme(e, unit).c_str(),
                     dashed(e.date).c_str());
    }
    return t;
}

std::string CompanyPages::profile() const {
    const demomarket::Security& s = *facts_.security;
    const std::string_view industry = demomarket::DemoMarket::industryName(s.industry);
    std::string t = "公司名称：" + s.name + "股份有限公司\r\n";
    t += "所属行业：" + std::string(industry.empty() ? "—" : industry) + "\r\n";
    t += "上市日期：" + dashed(demomarket::DemoMarket::listingDate(s)) + "\r\n";
    t += f10Line("注册资本：%.0f万元\r\n", static_cast<double>(s.totalShares));
    t += "主营业务：" + s.name + "相关产品的研发、生产与销售。\r\n";
    return t;
}

std::string CompanyPages::finances() const {
    // The three newest annual reports due by the trade date; each row says its own unit.
    const int year = demomarket::ReportPeriod::newestAnnualBefore(tradeDate()).year;
    std::string t = "┌────────────────┬────────┬────────┬────────┐\r\n";
    t += "│" + padded("项目", 16) + f10Line("│%8d│%8d│%8d│\r\n", year, year - 1, year - 2);
    t += "├────────────────┼────────┼────────┼────────┤\r\n";
    const demomarket::CompanyReports reports(*facts_.security, tradeDate());
    const std::array<demomarket::CompanyReport, 3> r = {reports.report({year, 4}), reports.report({year - 1, 4}),
                                                        reports.report({year - 2, 4})};
    auto row = [](const char* label, int decimals, const std::array<double, 3>& v) {
        return "│" + padded(label, 16) +
            f10Line("│%8.*f│%8.*f│%8.*f│\r\n", decimals, v[0], decimals, v[1], decimals, v[2]);
    };
    t += row("营业收入(亿元)", 2, {r[0].revenue / 1e8, r[1].revenue / 1e8, r[2].revenue / 1e8});
    t += row("净利润(亿元)", 2, {r[0].netProfit / 1e8, r[1].netProfit / 1e8, r[2].netProfit / 1e8});
    t += row("每股收益(元)", 3, {r[0].eps(), r[1].eps(), r[2].eps()});
    t += row("净资产收益率(%)", 2, {r[0].roe(), r[1].roe(), r[2].roe()});
    t += "└────────────────┴────────┴────────┴────────┘\r\n";
    return t;
}

std::string CompanyPages::holders() const {
    const demomarket::ReportPeriod report = demomarket::ReportPeriod::newestBefore(tradeDate());
    std::string t =
        f10Line("截至%s 股东总户数：%.0f户\r\n\r\n", dashed(report.periodEnd()).c_str(), 20000 + 200000 * u(8));
    t += "┌──┬──────────────────┬──────┐\r\n";
    t += "│序│股东名称            │持股比例│\r\n";
    t += "├──┼──────────────────┼──────┤\r\n";
    const char* const names[] = {"集团有限公司      ", "国有资产投资公司  ", "证券投资基金      ", "社会保障基金组合  ",
                                 "香港中央结算公司  "};
    double share = 30 + 20 * u(9);
    for (int k = 0; k < 5; ++k) {
        t += f10Line("│%2d│%s│%5.2f%%│\r\n", k + 1, names[k], share);
        share *= 0.3 + 0.3 * u(10, static_cast<std::uint64_t>(k));
    }
    t += "└──┴──────────────────┴──────┘\r\n";
    return t;
}

std::string CompanyPages::shareCapital() const {
    const demomarket::Security& s = *facts_.security;
    std::string t = f10Line("总股本：%.0f万股\r\n", static_cast<double>(s.totalShares));
    const bool bShare = s.kind == demomarket::Security::Kind::BShare;
    t += f10Line("%s：%.0f万股\r\n", bShare ? "流通B股" : "流通A股", static_cast<double>(s.floatShares));
    t += f10Line("限售流通股：%.0f万股\r\n", static_cast<double>(s.totalShares - s.floatShares));
    // The newest change: the last bonus issue, or else restricted shares freed after the
    // newest annual report.
    for (auto e = facts_.exRights.rbegin(); e != facts_.exRights.rend(); ++e)
        if (e->bonusPer10 > 0)
            return t +
                f10Line("最近变动：%s 送股上市，每10股送%.0f股\r\n", dashed(e->date).c_str(),
                        static_cast<double>(e->bonusPer10));
    const int year = demomarket::ReportPeriod::newestAnnualBefore(tradeDate()).year;
    return t + f10Line("最近变动：%d-07-10 限售股份上市流通\r\n", year);
}

std::string CompanyPages::dividends() const {
    if (facts_.exRights.empty()) return "暂无分红记录\r\n";
    const std::string_view unit = demomarket::DemoMarket::currencyUnit(*facts_.security);
    std::string t = "┌────┬──────────┬──────┐\r\n";
    t += "│" + padded("年度", 8) + "│" + padded("分红方案(每10股)", 20) + "│" + padded("除权除息日", 12) + "│\r\n";
    t += "├────┼──────────┼──────┤\r\n";
    for (auto e = facts_.exRights.rbegin(); e != facts_.exRights.rend(); ++e)
        t += f10Line("│%4d    │", e->fiscalYear) + padded(scheme(*e, unit), 20) + "│" +
            padded(std::to_string(e->date), 12) + "│\r\n";
    t += "└────┴──────────┴──────┘\r\n";
    return t;
}

}  // namespace quoteserver
