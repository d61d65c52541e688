#pragma once
// Answers the quote functions from a MarketData: host data (4200, 4600), code lists
// (4210), version (4622), list quotes (4652, 4651, 4603), combined single-stock data (4617),
// company data (4211, 4212), information titles (4630), stock picking (4616) and a STAR
// share's after-hours trades (4643).
//
// Quotes carry the trading phase (ksszt) of their security at the market clock's time, and
// the trade date is told as far as it has traded then (MarketData, TradedSoFar): quotes,
// minutes, ticks, bars, after-hours trades and the company data's quote figures. An answer
// reads the clock once.
//
// Answers never unpack to more than 32767 bytes, the most an answer head can announce:
// row, bar and tick counts are cut to fit. Bodies above a few kilobytes go compressed.
// The installed handlers keep what they made (AnswerCache) and answer a repeated request
// from it.

#include "quoteserver/AnswerCache.h"
#include "quoteserver/MarketData.h"
#include "quoteserver/QuoteServer.h"

#include "demomarket/MarketClock.h"

#include <memory>

namespace quoteserver {

using MarketClock = demomarket::MarketClock;

class MarketService {
public:
    static constexpr std::size_t kMaxBody = 32767;
    static constexpr std::size_t kCompressAbove = 4096;

    explicit MarketService(std::shared_ptr<const MarketData> market, MarketClock clock = MarketClock());

    // Sets the handlers of every function above on the server.
    void install(QuoteServer& server) const;

    // The answer bodies, by request body (also used directly by tests), at the clock's time.
    Bytes answerBody(const Bytes& request) const { return answerBody(request, clock_.now()); }
    Bytes answerBody(const Bytes& request, const MarketClock::Reading& time) const;

    const MarketData& market() const { return *market_; }

private:
    // The answer body to `request` at `time`, as it goes on the wire.
    AnswerPayload payload(const Bytes& request, const MarketClock::Reading& time) const;
    Bytes hostBase(const MarketClock::Reading& time) const;
    TradedSoFar tradedSoFar(const MarketClock::Reading& time) const;
    // The security's quote as far as the day has traded at `time` (`so`, read once for a
    // whole list), with its trading phase then.
    SnapshotValues quote(const Security& s, const MarketClock::Reading& time, TradedSoFar so) const;
    // What tells the answers of one moment of the day from those of another (cache keys): the
    // phases and how far the day has traded.
    std::string momentKey(const MarketClock::Reading& time) const;
    Bytes codeList(const Bytes& req) const;
    Bytes marketList(const Bytes& req, const MarketClock::Reading& time) const;
    Bytes combQuotes(const Bytes& req, const MarketClock::Reading& time) const;
    Bytes shortComb(const Bytes& req, const MarketClock::Reading& time) const;
    Bytes combData(const Bytes& req, const MarketClock::Reading& time) const;
    Bytes f10Titles(const Bytes& req) const;
    Bytes f10Text(const Bytes& req, const MarketClock::Reading& time) const;
    Bytes infoTitles(const Bytes& req) const;
    Bytes picks(const Bytes& req) const;
    Bytes afterHours(const Bytes& req, const MarketClock::Reading& time) const;

    std::shared_ptr<const MarketData> market_;
    MarketClock clock_;
};

}  // namespace quoteserver
