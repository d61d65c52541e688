/*
 * Makes a book file with a history by playing a few orders and transfers a day through a
 * BrokerBook whose clock is set by hand. play chooses the trading days, oldest first, and for each
 * one picks the day's prices, moves the clock and then sends the request; DayPlayer turns each
 * into the fields that BrokerBook::answer takes. The clock has to be set before the request it is
 * meant for. play writes nothing itself and checks at the end that the file is there.
 */
#include "tradeserver/BrokerPastDays.h"

#include "tradeserver/BrokerBook.h"

#include "demomarket/DemoMarket.h"
#include "demomarket/TradingDays.h"
#include "foundation/LocalDate.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace tradeserver {

namespace {

using namespace std::chrono_literals;

// Rounds to the security's decimals, so a float close to 10.05 is sent as "10.05".
std::string priceOf(float price, std::int32_t decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), static_cast<double>(price));
    return buf;
}

// The account's holder code for a security's exchange: Shanghai codes start with 5 or 6.
std::string holderFor(const BrokerAccount& account, const std::string& code) {
    // "600000" gives 1 and "000001" gives 0; an empty code also gives 0, and its first character
    // is not read.
    const std::int32_t wttype = !code.empty() && (code[0] == '5' || code[0] == '6') ? 1 : 0;
    for (const BrokerHolder& h : account.holders)
        if (h.wttype == wttype) return h.gddm;
    // An account with no holder of that type gives an empty code, and the order goes out with it.
    return {};
}

// Shares one clock with its book, so at() changes the time the book sees. clock_ is declared
// before book_ because members are built in that order and book_ is given the clock. The account
// is held by reference and must outlive the player.
class DayPlayer {
public:
    DayPlayer(const std::filesystem::path& file, const BrokerAccount& account, std::int32_t tradeDate,
              platform::SystemClock::time_point first)
        : account_(account), clock_(std::make_shared<platform::FixedSystemClock>(first)), book_(clock_),
          market_(tradeDate) {
        book_.tradeOn(tradeDate);
        book_.keepIn(file);
        book_.open(account);
    }

    void at(platform::SystemClock::time_point when) { clock_->set(when); }
    // The day trades at the walk's prices of the day `daysBack` trading days before the
    // market's trade date.
    void tradeAtDaysBack(int daysBack) {
        // Kept here as well as in the book, so that order() quotes its price from the same day the
        // book trades on.
        daysBack_ = daysBack;
        book_.tradeAtDaysBack(daysBack);
    }

    enum class Price { Ask, Bid, LimitDown };
    void order(const std::string& code, int side, Price price, std::int64_t quantity) {
        // A code the market does not trade is skipped without a word, and the day goes on.
        const demomarket::Security* s = market_.tradable(code);
        if (!s) return;
        const demomarket::DayBook day = demomarket::DemoMarket::book(*s, daysBack_);
        const float p = price == Price::Ask ? day.asks[0].price
            : price == Price::Bid           ? day.bids[0].price
                                            : day.limitDown;
        book_.answer(account_.account, 202,
                     {{"F140", code},
                      {"F123", holderFor(account_, code)},
                      {"F130", std::to_string(side)},
                      {"F145", priceOf(p, s->decimals)},
                      {"F144", std::to_string(quantity)}});
    }

    void transfer(int direction, const std::string& amount) {
        // An account without a linked bank plays its orders but no transfers.
        if (account_.banks.empty()) return;
        book_.answer(account_.account, 900,
                     {{"F1101", account_.banks.front().yhdm},
                      {"F1107", amount},
                      {"F1108", std::to_string(direction)},
                      {"F135", account_.password}});
    }

private:
    const BrokerAccount& account_;
    std::shared_ptr<platform::FixedSystemClock> clock_;
    BrokerBook book_;
    demomarket::DemoMarket market_;
    int daysBack_ = 0;
};

}  // namespace

bool BrokerPastDays::play(const std::filesystem::path& file, const BrokerAccount& account, int days,
                          const platform::SystemClock& clock, std::string& error) {
    if (days < 1 || days > kMaxDays) {
        error = "the days to play are 1 to " + std::to_string(kMaxDays);
        return false;
    }
    std::error_code exists;
    // Existing books are left untouched; the check comes before the player is given the file.
    if (std::filesystem::exists(file, exists)) {
        error = file.string() + " holds books already";
        return false;
    }
    // Midnights by the local calendar: a day back from noon never lands on the same date.
    const auto today = *platform::LocalDate::parseDate(platform::LocalDate::formatDate(clock));
    // Steps back in whole days and adds 12 hours, so a day of 23 or 25 hours still leaves the time
    // well inside the wanted date; formatting and parsing that date then gives its midnight.
    auto midnight = [&](int back) {
        return *platform::LocalDate::parseDate(platform::LocalDate::formatDate(today - back * 24h + 12h));
    };
    // Only the exchange's trading days are played.
    std::vector<platform::SystemClock::time_point> starts;
    // Starts at yesterday, so today is not played. Each day found goes to the front: on a Monday,
    // two days back over a plain weekend give Thursday, then Friday.
    for (int back = 1; static_cast<int>(starts.size()) < days; ++back)
        if (demomarket::isTradingDay(platform::LocalDate::dateNumber(midnight(back))))
            starts.insert(starts.begin(), midnight(back));
    // The walk's last day is the market's trade date: today when it trades, else the last
    // played day.
    const bool todayTrades = demomarket::isTradingDay(platform::LocalDate::dateNumber(today));
    DayPlayer player(file, account, demomarket::lastTradingDay(platform::LocalDate::dateNumber(today)),
                     starts.front() + 9h + 30min);
    for (std::size_t day = 0; day < starts.size(); ++day) {
        const auto start = starts[day];
        // Counts back from the market's trade date: three played days get 3, 2, 1 when today
        // trades, and 2, 1, 0 when it does not, as the last played day is then the trade date
        // itself.
        player.tradeAtDaysBack(static_cast<int>(starts.size() - 1 - day) + (todayTrades ? 1 : 0));
        // The money comes in at 09:35:04, ahead of the first buy at 09:41:12.
        if (day == 0) {
            player.at(start + 9h + 35min + 4s);
            player.transfer(0, "20000");
        }
        player.at(start + 9h + 41min + 12s);
        player.order("600000", 0, DayPlayer::Price::Ask, 200);
        // Days at even positions sell 000001; those at odd positions sell 200 of 600000, the
        // quantity bought each morning.
        player.at(start + 10h + 5min + 37s);
        // The second day sells what the first one bought, now sellable.
        if (day % 2 == 0)
            player.order("000001", 1, DayPlayer::Price::Bid, 100);
        else
            player.order("600000", 1, DayPlayer::Price::Bid, 200);
        player.at(start + 13h + 48min + 20s);
        // A buy takes only asks at or below its price, so one at the day's lowest price normally
        // finds nothing and stays open.
        player.order("000001", 0, DayPlayer::Price::LimitDown, 100);
        // Money goes back to the bank once, on the last day; a single played day has only the
        // transfer in.
        if (day + 1 == starts.size() && days > 1) {
            player.at(start + 14h + 52min + 5s);
            player.transfer(1, "5000");
        }
    }
    if (!std::filesystem::exists(file, exists)) {
        error = "cannot keep the books in " + file.string();
        return false;
    }
    return true;
}

}  // namespace tradeserver
