// What the demo market fills in for the pages that show it: an index's breadth and
// turnover, and company data whose pages differ in kind.
#include "quoteserver/MarketData.h"

#include "demomarket/ReportPeriod.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

using namespace quoteserver;

TEST(MarketDataDemo, AnIndexCarriesItsExchangesBreadthAndFundAndBondTurnover) {
    const MarketData market(20240412);
    for (auto [setcode, code] : {std::pair{1, "999999"}, {0, "399001"}}) {
        SCOPED_TRACE(code);
        const Security* index = market.find(setcode, code);
        ASSERT_NE(index, nullptr);
        const SnapshotValues v = market.snapshot(*index);
        std::int32_t listed = 0;
        for (const Security& s : market.securities(setcode))
            if (!s.isIndex()) ++listed;
        EXPECT_GT(v.buyV[0], 0);
        EXPECT_GT(v.sellV[0], 0);
        EXPECT_LT(v.buyV[0] + v.sellV[0], listed);  // some are unchanged
        EXPECT_GT(v.buyP[0], 0);
        EXPECT_GT(v.buyP[2], 0);
        EXPECT_LT(v.buyP[0] + v.buyP[2], v.amount);
        // More advance than decline on a day the index rises, and the other way round.
        EXPECT_EQ(v.buyV[0] > v.sellV[0], v.nowP > v.closeP);
    }
    // A share's book is untouched by this.
    const SnapshotValues share = market.snapshot(*market.find(1, "600000"));
    EXPECT_GT(share.buyP[0], 0);
    EXPECT_NE(share.buyP[0], share.buyP[2]);
}

// The quote panel of an exchange's composite reads the A and B share indexes' amounts and the
// composite's fund and bond turnover as parts of the composite's amount: they add up to it
// but for the exchange's other trading, and so do the volumes.
TEST(MarketDataDemo, AnExchangesIndexesTellOneTurnover) {
    const MarketData market(20240412);
    for (auto [setcode, whole, a, b] :
         {std::tuple{1, "999999", "999998", "999997"}, std::tuple{0, "399001", "399002", "399003"}}) {
        SCOPED_TRACE(whole);
        const SnapshotValues total = market.snapshot(*market.find(setcode, whole));
        const SnapshotValues aShares = market.snapshot(*market.find(setcode, a));
        const SnapshotValues bShares = market.snapshot(*market.find(setcode, b));
        const double parts = double(aShares.amount) + bShares.amount + total.buyP[0] + total.buyP[2];
        EXPECT_LT(parts, total.amount);
        EXPECT_GT(parts, 0.95 * total.amount);
        EXPECT_GT(aShares.amount, 10 * (bShares.amount + total.buyP[0] + total.buyP[2]) / 3);
        EXPECT_LT(std::int64_t(aShares.volume) + bShares.volume, total.volume);
        // Each index of the exchange's own securities trades no more than the whole exchange
        // (沪深300 counts the other exchange's too).
        for (const Security& s : market.securities(setcode)) {
            if (!s.isIndex() || s.name == "沪深300") continue;
            EXPECT_LE(market.snapshot(s).amount, total.amount) << s.code;
        }
        // Shares trade at tens of yuan: the amount is that many times the volume in shares.
        const double price = double(total.amount) / (double(total.volume) * 100);
        EXPECT_GT(price, 5);
        EXPECT_LT(price, 60);
    }
}

// An index's minutes and ticks carry its amount in hundreds of yuan (the pages show them so):
// they add up to the day's amount, and the bars of every period to the day's volume.
TEST(MarketDataDemo, AnIndexsMinutesTicksAndBarsAddUpToItsDay) {
    const MarketData market(20240412);
    for (auto [setcode, code] : {std::pair{1, "999999"}, {0, "399001"}, {0, "399006"}, {1, "000010"}}) {
        SCOPED_TRACE(code);
        const Security& s = *market.find(setcode, code);
        const SnapshotValues day = market.snapshot(s);
        std::int64_t minutes = 0, ticks = 0;
        for (const MinuteValues& m : market.minutesToday(s)) minutes += m.nowvol;
        for (const TickValues& t : market.ticks(s)) ticks += t.nowVol;
        EXPECT_FLOAT_EQ(float(minutes * 100), day.amount);
        EXPECT_EQ(ticks, minutes);
        const std::vector<BarValues> days = market.bars(s, 4, 5);
        ASSERT_EQ(days.size(), 5u);
        EXPECT_EQ(std::int64_t(days.back().volumn), std::int64_t(day.volume) * 100);
        EXPECT_FLOAT_EQ(days.back().amount, day.amount);
        std::int64_t fiveMinutes = 0;
        for (const BarValues& bar : market.bars(s, 0, 48))
            if (bar.date == market.tradeDate()) fiveMinutes += bar.volumn;
        EXPECT_EQ(fiveMinutes, std::int64_t(day.volume) * 100);
        // A day's volume fits the 32-bit bar field in shares.
        for (const BarValues& bar : market.bars(s, 4, 1200)) EXPECT_LT(bar.volumn, 2000000000);
    }
    // The B share indexes' day bars (made for the whole history at once, apart from the trade
    // date's minutes) count each B share's amount at the demo's rate, as their minutes do: the
    // last three days against the B shares' five-minute bars, 48 a day, in dollars.
    constexpr std::size_t kDays = 3, kBarsPerDay = 48;
    for (auto [setcode, code, rate] : {std::tuple{1, "999997", 7.10}, std::tuple{0, "399003", 0.91}}) {
        SCOPED_TRACE(code);
        std::array<double, kDays> own{};
        for (const Security& s : market.securities(setcode))
            if (s.kind == Security::Kind::BShare) {
                EXPECT_EQ(demomarket::DemoMarket::yuanPerUnit(s), rate);
                const std::vector<BarValues> bars = market.bars(s, 0, kDays * kBarsPerDay);
                ASSERT_EQ(bars.size(), kDays * kBarsPerDay);
                for (std::size_t i = 0; i < bars.size(); ++i) own[i / kBarsPerDay] += bars[i].amount;
            }
        const std::vector<BarValues> days = market.bars(*market.find(setcode, code), 4, kDays);
        ASSERT_EQ(days.size(), kDays);
        for (std::size_t k = 0; k < kDays; ++k) {
            SCOPED_TRACE(days[k].date);
            ASSERT_GT(own[k], 0);
            // Each minute of the index is whole hundreds of yuan.
            EXPECT_NEAR(days[k].amount, own[k] * rate, own[k] * rate * 1e-5 + MarketData::kMinutesPerDay * 100);
        }
    }
}

// A day's minute line runs into the close: the last minute moves no more than the ones before
// it, for shares, funds and indexes alike.
TEST(MarketDataDemo, AMinuteLineRunsIntoTheCloseWithoutAJump) {
    const MarketData market(20240412);
    for (int setcode : {0, 1}) {
        for (const Security& s : market.securities(setcode)) {
            const std::vector<MinuteValues> mins = market.minutesToday(s);
            ASSERT_EQ(mins.size(), std::size_t(MarketData::kMinutesPerDay));
            const float last = mins.back().now;
            const float before = mins[mins.size() - 2].now;
            const double tick = std::pow(10.0, -s.decimals);
            EXPECT_LE(std::fabs(last - before), std::max(0.002 * last, 1.5 * tick)) << s.code;
        }
    }
}

// The index charts the terminal's menu and typed commands open (上证180走势 asks for 000010 in
// Shanghai, 沪深300 for 399300 in Shenzhen) each find an index with a day of trading.
TEST(MarketDataDemo, EveryIndexChartOfTheTerminalIsListed) {
    const MarketData market(20240412);
    for (auto [setcode, code] : {std::pair{1, "000010"},
                                 {1, "999999"},
                                 {1, "999998"},
                                 {1, "999997"},
                                 {0, "399004"},
                                 {0, "399001"},
                                 {0, "399002"},
                                 {0, "399003"},
                                 {0, "399006"},
                                 {0, "399005"},
                                 {0, "399300"}}) {
        SCOPED_TRACE(code);
        const Security* s = market.find(setcode, code);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isIndex());
        const SnapshotValues v = market.snapshot(*s);
        EXPECT_GT(v.nowP, 100);
        EXPECT_GT(v.amount, 0);
        EXPECT_EQ(market.minutesToday(*s).size(), 240u);
    }
}

TEST(MarketDataDemo, EachCompanyDataPageHasATextOfItsOwnKind) {
    const MarketData market(20240412);
    const Security& s = *market.find(1, "600000");
    const std::vector<F10TitleValues> titles = market.f10Titles(s);
    const std::string file = market.f10File(s);
    ASSERT_EQ(titles.size(), 6u);
    const char* const marks[] = {"最新价", "主营业务", "营业收入", "股东名称", "限售流通股", "分红方案"};
    std::set<std::string> bodies;
    std::int32_t next = 0;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].title);
        EXPECT_EQ(titles[i].offset, next);
        next += titles[i].length;
        const std::string page =
            file.substr(static_cast<std::size_t>(titles[i].offset), static_cast<std::size_t>(titles[i].length));
        EXPECT_NE(page.find(gb18030(marks[i])), std::string::npos);
        // The page's body without its heading line differs from every other page's.
        bodies.insert(page.substr(page.find("\r\n")));
    }
    EXPECT_EQ(bodies.size(), titles.size());
    EXPECT_EQ(static_cast<std::size_t>(next), file.size());
}

// The company data page titled `title`, GB18030 as served.
std::string companyPage(const MarketData& market, const Security& s, const char* title) {
    const std::string file = market.f10File(s);
    for (const F10TitleValues& t : market.f10Titles(s))
        if (t.title == title)
            return file.substr(static_cast<std::size_t>(t.offset), static_cast<std::size_t>(t.length));
    ADD_FAILURE() << "no page " << title;
    return {};
}

bool holds(const std::string& gbPage, const std::string& utf8) {
    return gbPage.find(gb18030(utf8)) != std::string::npos;
}

// The newest price of the company data reads in the security's own decimals and currency, as
// the quote pages have it: a fund under one yuan keeps its third decimal, one quoted in tenths
// its one; a B share's price is in US dollars (Shanghai) or Hong Kong dollars (Shenzhen) and
// says so.
TEST(MarketDataDemo, TheCompanyDataPriceKeepsTheSecuritysDecimalsAndCurrency) {
    const MarketData market(20261215);
    const struct {
        int setcode;
        const char* code;
        const char* unit;
    } cases[] = {{1, "510050", "元"}, {1, "510990", "元"},   {1, "600000", "元"},
                 {0, "000001", "元"}, {1, "900910", "美元"}, {0, "200011", "港元"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Security& s = *market.find(c.setcode, c.code);
        char expected[64];
        std::snprintf(expected, sizeof expected, "★最新价：%.*f%s  ", s.decimals,
                      static_cast<double>(market.snapshot(s).nowP), c.unit);
        EXPECT_TRUE(holds(companyPage(market, s, "最新提示"), expected)) << expected;
    }
}

std::string dashed(std::int32_t d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
    return text;
}

// A payout as the company data writes it, from a capital change of the quote answer: in the
// currency the share pays in (a B share's dollars).
std::string scheme(const CapitalValues& c, const Security& s) {
    const std::string unit(demomarket::DemoMarket::currencyUnit(s));
    char text[64];
    if (c.B03 > 0)
        std::snprintf(text, sizeof text, "送%.0f股派%.2f%s", static_cast<double>(c.B03), static_cast<double>(c.B01),
                      unit.c_str());
    else
        std::snprintf(text, sizeof text, "派%.2f%s", static_cast<double>(c.B01), unit.c_str());
    return text;
}

std::size_t occurrences(const std::string& page, const std::string& utf8) {
    const std::string needle = gb18030(utf8);
    std::size_t n = 0;
    for (std::size_t at = page.find(needle); at != std::string::npos; at = page.find(needle, at + 1)) ++n;
    return n;
}

// The company data tells the market's own story: the snapshot's name and industry, and
// the dividends that the quote answer lists as capital changes (the bars' ex-rights).
TEST(MarketDataDemo, CompanyDataNamesTheMarketsNameIndustryAndDividends) {
    const MarketData market(20261215);
    for (auto [setcode, code] :
         {std::pair{1, "600002"}, {1, "600000"}, {0, "000001"}, {0, "300001"}, {1, "688001"}, {0, "200011"}}) {
        SCOPED_TRACE(code);
        const Security& s = *market.find(setcode, code);
        const SnapshotValues v = market.snapshot(s);
        const std::string profile = companyPage(market, s, "公司概况");
        EXPECT_TRUE(holds(profile, "【公司概况】" + v.name + "(" + code + ")"));
        EXPECT_TRUE(holds(profile, "公司名称：" + v.name + "股份有限公司"));
        const std::string industry(demomarket::DemoMarket::industryName(v.J_hy));
        ASSERT_FALSE(industry.empty()) << v.J_hy;
        EXPECT_TRUE(holds(profile, "所属行业：" + industry + "\r\n"));

        const std::vector<CapitalValues> capital = market.capitalChanges(s);
        const std::vector<demomarket::ExRights> events = market.exRights(s);
        ASSERT_GE(capital.size(), 4u);
        ASSERT_EQ(capital.size(), events.size());
        const std::string dividends = companyPage(market, s, "分红融资");
        EXPECT_EQ(occurrences(dividends, "派"), capital.size()) << "one row for each ex-rights event";
        for (std::size_t i = 0; i < capital.size(); ++i) {
            const CapitalValues& c = capital[i];
            SCOPED_TRACE(c.theDate);
            EXPECT_EQ(c.theDate, events[i].date);
            EXPECT_EQ(c.theType, 1);
            EXPECT_GT(c.B01, 0);
            // Paid for the year before the ex-date.
            EXPECT_TRUE(holds(dividends, "│" + std::to_string(c.theDate / 10000 - 1) + "    │" + scheme(c, s)));
            EXPECT_EQ(occurrences(dividends, std::to_string(c.theDate)), 1u);
            if (i > 0) {
                EXPECT_GT(c.theDate, capital[i - 1].theDate);
            }
        }
        EXPECT_LE(capital.back().theDate, market.tradeDate());
        const CapitalValues& newest = capital.back();
        EXPECT_TRUE(holds(companyPage(market, s, "最新提示"),
                          std::to_string(newest.theDate / 10000 - 1) + "年度分红：每10股" + scheme(newest, s) +
                              "，除权除息日" + dashed(newest.theDate)));
    }
}

// The sector word of a name is its industry everywhere: the same word, the same industry
// number, and one industry name for each number. A B share's name keeps the word's first
// character before its Ｂ, which tells the industry as well.
TEST(MarketDataDemo, TheSectorWordOfANameIsItsIndustry) {
    const MarketData market(20261215);
    std::map<std::string, std::int16_t> industryOfWord, industryOfFirst;
    std::vector<const Security*> bShares;
    for (int setcode : {0, 1})
        for (const Security& s : market.securities(setcode)) {
            if (s.isIndex() || s.industry == 0) continue;
            SCOPED_TRACE(s.code);
            EXPECT_EQ(market.snapshot(s).J_hy, s.industry);
            EXPECT_EQ(market.finance(s).J_hy, s.industry);
            EXPECT_FALSE(demomarket::DemoMarket::industryName(s.industry).empty());
            if (s.kind == Security::Kind::BShare) {
                bShares.push_back(&s);
                continue;
            }
            // The last two CJK characters.
            const std::string word = s.name.substr(s.name.size() - 6, 6);
            const auto [it, fresh] = industryOfWord.emplace(word, s.industry);
            EXPECT_EQ(it->second, s.industry) << word;
            industryOfFirst.emplace(word.substr(0, 3), s.industry);
        }
    EXPECT_EQ(industryOfWord.size(), 12u);
    EXPECT_EQ(industryOfFirst.size(), 12u);  // no two sector words begin alike
    ASSERT_EQ(bShares.size(), 20u);
    for (const Security* s : bShares) {
        ASSERT_EQ(s->name.substr(s->name.size() - 3), "Ｂ") << s->code;
        const std::string first = s->name.substr(s->name.size() - 6, 3);
        ASSERT_EQ(industryOfFirst.count(first), 1u) << s->code << " " << s->name;
        EXPECT_EQ(industryOfFirst[first], s->industry) << s->code << " " << s->name;
    }
}

// A name fits the four characters (eight GB18030 bytes) of the code table's and the quotes'
// name fields, so the keyboard search, the list and the pages all show it whole and alike.
TEST(MarketDataDemo, EveryNameFitsTheNameFields) {
    const MarketData market(20261215);
    for (int setcode : {0, 1})
        for (const Security& s : market.securities(setcode)) EXPECT_LE(gb18030(s.name).size(), 8u) << s.code << s.name;
}

// The bond lists (上证债券 4, 深证债券 5) hold each exchange's government bonds, quoted near
// their face value, without a company's figures; the warrants' (沪深权证 13) nothing, as the
// market lists none. 国债成交 counts the listed bonds' trading with the rest of the bonds'.
TEST(MarketDataDemo, TheBondListsHoldTheExchangesBondsAndTheWarrantsListNone) {
    const MarketData market(20261215);
    for (auto [domain, setcode, composite] : {std::tuple{4, 1, "999999"}, std::tuple{5, 0, "399001"}}) {
        SCOPED_TRACE(domain);
        const std::vector<const Security*> bonds = market.domain(domain);
        ASSERT_EQ(bonds.size(), 4u);
        double traded = 0;
        for (const Security* s : bonds) {
            SCOPED_TRACE(s->code);
            EXPECT_EQ(s->setcode, setcode);
            EXPECT_EQ(s->kind, Security::Kind::Bond);
            EXPECT_EQ(s->name.find("国债"), 2u);
            const SnapshotValues v = market.snapshot(*s);
            EXPECT_GT(v.nowP, 90);
            EXPECT_LT(v.nowP, 110);
            EXPECT_LT(std::abs(v.nowP - v.closeP), v.closeP * 0.01f);  // a bond's day moves little
            EXPECT_GT(v.volume, 0);
            EXPECT_EQ(v.J_syl, 0);
            EXPECT_EQ(v.J_zgb, 0);
            EXPECT_TRUE(market.f10Titles(*s).empty());
            traded += v.amount;
        }
        const SnapshotValues whole = market.snapshot(*market.find(setcode, composite));
        EXPECT_GT(whole.buyP[2], traded);
    }
    EXPECT_TRUE(market.domain(13).empty());
}

// The reports the company data speaks of are those due by the trade date: the first
// quarter's and the year before's by 30 April, the half year's by 31 August, the third
// quarter's by 31 October.
TEST(MarketDataDemo, TheNewestReportIsTheLastOneDueBeforeTheTradeDate) {
    struct Case {
        std::int32_t tradeDate;
        const char* newest;
        std::int32_t periodEnd;
        int annual;
    };
    for (const Case& c : {Case{20261215, "2026年三季报", 20260930, 2025},
                          {20261030, "2026年中报", 20260630, 2025},
                          {20260901, "2026年中报", 20260630, 2025},
                          {20260505, "2026年一季报", 20260331, 2025},
                          {20260430, "2025年三季报", 20250930, 2024},
                          {20260310, "2025年三季报", 20250930, 2024}}) {
        SCOPED_TRACE(c.tradeDate);
        const MarketData market(c.tradeDate);
        ASSERT_EQ(market.tradeDate(), c.tradeDate);
        const Security& s = *market.find(1, "600002");
        EXPECT_TRUE(holds(companyPage(market, s, "最新提示"), std::string("★") + c.newest + "："));
        EXPECT_TRUE(holds(companyPage(market, s, "股东研究"), "截至" + dashed(c.periodEnd) + " "));
        char years[64];
        std::snprintf(years, sizeof years, "│%8d│%8d│%8d│", c.annual, c.annual - 1, c.annual - 2);
        EXPECT_TRUE(holds(companyPage(market, s, "财务分析"), years));
        EXPECT_EQ(market.finance(s).J_gxrq, c.periodEnd);
    }
}

// The numbers of a company data line after `label`, one from each cell the table's bars
// part (or the one number right after the label).
std::vector<double> figuresAfter(const std::string& gbPage, const std::string& utf8Label) {
    std::vector<double> out;
    const std::size_t at = gbPage.find(gb18030(utf8Label));
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << utf8Label;
        return out;
    }
    const std::string bar = gb18030("│");
    const std::size_t end = gbPage.find("\r\n", at);
    std::size_t p = at + gb18030(utf8Label).size();
    while (p < end) {
        if (gbPage.compare(p, bar.size(), bar) == 0) p += bar.size();
        const std::string cell = gbPage.substr(p, gbPage.find(bar, p) < end ? gbPage.find(bar, p) - p : end - p);
        char* stop = nullptr;
        const double x = std::strtod(cell.c_str(), &stop);
        if (stop == cell.c_str()) break;
        out.push_back(x);
        if (gbPage.find(bar, p) >= end) break;
        p = gbPage.find(bar, p);
    }
    return out;
}

// A trader checks a company's figures against each other: earnings per share are the net
// profit over the total shares, in each year of the finance table and in the newest report,
// and the quote's dynamic price-earnings ratio is the day's price over the newest report's
// earnings per share made a year's.
TEST(MarketDataDemo, CompanyFiguresAgreeWithEachOtherAndTheDaysPrice) {
    for (std::int32_t tradeDate : {20261215, 20260505}) {
        SCOPED_TRACE(tradeDate);
        const MarketData market(tradeDate);
        const int quarter = demomarket::ReportPeriod::newestBefore(tradeDate).quarter;
        int checked = 0;
        for (int setcode : {0, 1})
            for (const Security& s : market.securities(setcode)) {
                if (!s.isCompany()) continue;  // no company figures
                SCOPED_TRACE(s.code);
                const SnapshotValues v = market.snapshot(s);
                std::map<std::string, std::string> pages;
                const std::string file = market.f10File(s);
                for (const F10TitleValues& t : market.f10Titles(s))
                    pages[t.title] =
                        file.substr(static_cast<std::size_t>(t.offset), static_cast<std::size_t>(t.length));
                const std::vector<double> shares = figuresAfter(pages["股本结构"], "总股本：");
                ASSERT_EQ(shares.size(), 1u);
                const double perShare = shares[0] * 1e4;  // shares; a figure in 100 million yuan over them
                // Rounding: a profit to 0.01 (100 million yuan), earnings per share to 0.001.
                const double slack = 0.005e8 / perShare + 0.0005 + 1e-9;

                const std::string& finances = pages["财务分析"];
                const std::vector<double> profits = figuresAfter(finances, "│净利润(亿元)    ");
                const std::vector<double> eps = figuresAfter(finances, "│每股收益(元)    ");
                ASSERT_EQ(profits.size(), 3u);
                ASSERT_EQ(eps.size(), 3u);
                for (std::size_t y = 0; y < 3; ++y) {
                    EXPECT_GT(profits[y], 0);
                    EXPECT_NEAR(eps[y], profits[y] * 1e8 / perShare, slack) << "year " << y;
                }

                const std::string& notes = pages["最新提示"];
                const std::vector<double> price = figuresAfter(notes, "★最新价：");
                const std::vector<double> newestEps = figuresAfter(notes, "：每股收益");
                const std::vector<double> newestProfit = figuresAfter(notes, "，净利润");
                ASSERT_EQ(price.size(), 1u);
                ASSERT_EQ(newestEps.size(), 1u);
                ASSERT_EQ(newestProfit.size(), 1u);
                EXPECT_NEAR(price[0], v.nowP, 0.0051);
                EXPECT_NEAR(newestEps[0], newestProfit[0] * 1e8 / perShare, slack);

                // The ratio the quote pages show, from the day's price and the newest report, in
                // yuan: a B share's price at the demo's rate.
                const double annual = 4.0 / quarter;
                ASSERT_GT(newestEps[0], 0.0005);
                const double yuanPrice = v.nowP * demomarket::DemoMarket::yuanPerUnit(s);
                const double fromEps = yuanPrice / (newestEps[0] * annual);
                EXPECT_NEAR(v.J_syl, fromEps, fromEps * 0.0005 / (newestEps[0] - 0.0005) + 0.05);
                const double fromProfit = yuanPrice * perShare / (newestProfit[0] * 1e8 * annual);
                EXPECT_NEAR(v.J_syl, fromProfit, fromProfit * 0.005 / (newestProfit[0] - 0.005) + 0.05);
                EXPECT_NEAR(market.finance(s).tail[6], newestEps[0], 0.0005 + 1e-6) << "the finance record's";
                ++checked;
            }
        EXPECT_GT(checked, 100);
    }
}

// A B share trades in US dollars (Shanghai) or Hong Kong dollars (Shenzhen) and reports in
// yuan: its company data names the currency of its price and payouts, and its price-earnings
// ratio is the price at the demo's rate over the yuan earnings. 900910 at 4.939 US dollars is
// 35.07 yuan; a ratio of the dollar price over yuan earnings would be a seventh of it.
TEST(MarketDataDemo, ABSharesPriceSaysItsCurrencyAndItsRatioIsInYuan) {
    const MarketData market(20261215);
    const int quarter = demomarket::ReportPeriod::newestBefore(market.tradeDate()).quarter;
    const struct {
        int setcode;
        const char* code;
        double yuanPerUnit;
        const char* unit;
        const char* floating;
    } cases[] = {{1, "900910", 7.10, "美元", "流通B股："},
                 {0, "200011", 0.91, "港元", "流通B股："},
                 {1, "600000", 1, "元", "流通A股："}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Security& s = *market.find(c.setcode, c.code);
        const SnapshotValues v = market.snapshot(s);
        EXPECT_EQ(demomarket::DemoMarket::yuanPerUnit(s), c.yuanPerUnit);
        const std::string notes = companyPage(market, s, "最新提示");
        const std::vector<double> price = figuresAfter(notes, "★最新价：");
        ASSERT_EQ(price.size(), 1u);
        EXPECT_NEAR(price[0], v.nowP, 0.0005);
        const std::size_t unitAt = notes.find(gb18030(c.unit), notes.find(gb18030("★最新价：")));
        EXPECT_EQ(notes.substr(unitAt, gb18030(c.unit).size() + 2), gb18030(c.unit) + "  ") << "the price's unit";
        const std::vector<double> eps = figuresAfter(notes, "：每股收益");
        ASSERT_EQ(eps.size(), 1u);
        ASSERT_GT(eps[0], 0.0005);
        // The ratio in yuan, as the quote panel shows it: within the model's 8 to 48, give or
        // take the quarter's share of the year.
        const double ratio = v.nowP * c.yuanPerUnit / (eps[0] * 4.0 / quarter);
        EXPECT_NEAR(v.J_syl, ratio, ratio * 0.0005 / (eps[0] - 0.0005) + 0.05);
        EXPECT_GT(v.J_syl, 7);
        EXPECT_LT(v.J_syl, 54);
        EXPECT_TRUE(holds(companyPage(market, s, "股本结构"), c.floating));
    }
}

// An index is no company: its pages tell its level, turnover and make-up and say that it has no
// company data, with none of a company's names or figures; its quote and finance record carry
// no earnings either.
TEST(MarketDataDemo, AnIndexsCompanyDataTellsIndexFactsAndNoCompanysFigures) {
    const MarketData market(20261215);
    const demomarket::DemoMarket demo;
    for (auto [setcode, code] : {std::pair{1, "999999"}, {1, "000010"}, {0, "399006"}, {0, "399300"}}) {
        SCOPED_TRACE(code);
        const Security& s = *market.find(setcode, code);
        std::vector<std::string> titles;
        for (const F10TitleValues& t : market.f10Titles(s)) titles.push_back(t.title);
        EXPECT_EQ(titles, (std::vector<std::string>{"最新提示", "指数概况"}));
        const std::string file = market.f10File(s);
        for (const char* figure : {"公司名称", "股份有限公司", "注册资本", "主营业务", "所属行业", "营业收入", "净利润",
                                   "每股收益", "股东", "总股本：", "分红", "最新价", "万元"})
            EXPECT_EQ(file.find(gb18030(figure)), std::string::npos) << figure;
        const SnapshotValues v = market.snapshot(s);
        char level[64];
        std::snprintf(level, sizeof level, "★最新点位：%.2f  ", static_cast<double>(v.nowP));
        const std::string notes = companyPage(market, s, "最新提示");
        EXPECT_TRUE(holds(notes, level)) << level;
        EXPECT_TRUE(holds(notes, "没有公司资料"));
        const std::vector<double> amount = figuresAfter(notes, "成交额：");
        ASSERT_EQ(amount.size(), 1u);
        EXPECT_NEAR(amount[0], v.amount / 1e8, 0.0051);
        const std::string profile = companyPage(market, s, "指数概况");
        EXPECT_TRUE(holds(profile, "指数名称：" + s.name + "\r\n"));
        const std::size_t members = demo.constituents(*demo.find(setcode, code)).size();
        ASSERT_GT(members, 0u);
        EXPECT_TRUE(holds(profile, "成份证券：" + std::to_string(members) + "只\r\n"));
        EXPECT_EQ(v.J_syl, 0);
        EXPECT_EQ(v.J_jly, 0);
        EXPECT_EQ(v.J_zgb, 0);
        EXPECT_EQ(market.finance(s).tail[6], 0) << "earnings per share";
    }
}

// The finance table's rows are of different units: each row says its own, and the heading
// none that would be false for some of them.
TEST(MarketDataDemo, EachFinanceRowSaysItsUnit) {
    const MarketData market(20261215);
    const std::string page = companyPage(market, *market.find(1, "600000"), "财务分析");
    EXPECT_TRUE(holds(page, "│项目            │"));
    for (const char* row : {"│营业收入(亿元)  │", "│净利润(亿元)    │", "│每股收益(元)    │", "│净资产收益率(%) │"})
        EXPECT_TRUE(holds(page, row)) << row;
    EXPECT_FALSE(holds(page, "亿元)│")) << "a unit in the heading";
}

// The quote pages show the book the demo broker fills against.
TEST(MarketDataDemo, TheSnapshotShowsTheMarketsBookLastPriceAndLimits) {
    const MarketData market(20240412);
    for (int setcode : {0, 1})
        for (const Security& s : market.securities(setcode)) {
            if (s.isIndex()) continue;
            SCOPED_TRACE(s.code);
            const SnapshotValues v = market.snapshot(s);
            const demomarket::DayBook b = demomarket::DemoMarket::book(s);
            EXPECT_EQ(v.nowP, b.last);
            EXPECT_EQ(v.closeP, b.prevClose);
            EXPECT_EQ(v.topP, b.limitUp);
            EXPECT_EQ(v.lowP, b.limitDown);
            for (std::size_t i = 0; i < b.bids.size(); ++i) {
                EXPECT_EQ(v.buyP[i], b.bids[i].price);
                EXPECT_EQ(v.sellV[i], b.asks[i].volume);
            }
        }
}

}  // namespace
