#pragma once
// The demo's company data: six pages of text about one security, told from the market its
// quotes come from: the name and industry of its snapshot, its dividends (the ex-rights
// events that its bars are adjusted for and its capital changes list) and the periodic
// reports already due on the trade date. A price or an amount in the security's own currency
// (a B share's dollars) says which; the reports' figures are in yuan. A fund and an index
// are no companies: each has two pages of its own facts.

#include "quoteserver/QuoteAnswers.h"

#include "demomarket/ExRights.h"
#include "demomarket/Security.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quoteserver {

struct CompanyFacts {
    const demomarket::Security* security = nullptr;
    // The quote at the moment the pages are told: their lines that carry its figures keep one
    // width, so each page has the same length at every moment of the day.
    SnapshotValues snapshot;
    // The trading days of the history, oldest first; the last is the trade date.
    const std::vector<std::int32_t>* days = nullptr;
    std::vector<demomarket::ExRights> exRights;  // oldest first
    std::size_t constituents = 0;  // an index's
};

class CompanyPages {
public:
    static constexpr std::array<const char*, 6> kTitles = {"最新提示", "公司概况", "财务分析",
                                                           "股东研究", "股本结构", "分红融资"};
    // A fund is no company: it has no earnings, holders' reports or dividends of one.
    static constexpr std::array<const char*, 2> kFundTitles = {"最新提示", "基金概况"};
    // Nor is an index: its level, turnover and make-up, and the word that it has no company data.
    static constexpr std::array<const char*, 2> kIndexTitles = {"最新提示", "指数概况"};

    explicit CompanyPages(CompanyFacts facts) : facts_(std::move(facts)) {}

    // The titles of the security's pages: kFundTitles for a fund, kIndexTitles for an index,
    // kTitles otherwise.
    std::vector<std::string> titles() const;
    // Page `i` (an index into titles()), UTF-8 with CR LF line ends.
    std::string page(std::size_t i) const;

private:
    bool fund() const;
    std::string fundNotes() const;
    std::string fundProfile() const;
    std::string indexNotes() const;
    std::string indexProfile() const;
    std::string latestNotes() const;
    std::string profile() const;
    std::string finances() const;
    std::string holders() const;
    std::string shareCapital() const;
    std::string dividends() const;
    // A uniform number of the security keyed by the page's own keys.
    double u(std::uint64_t k, std::uint64_t j = 0) const;
    std::int32_t tradeDate() const { return facts_.days->back(); }

    CompanyFacts facts_;
};

}  // namespace quoteserver
