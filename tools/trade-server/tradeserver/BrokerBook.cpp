/*
 * Keeps the books of the simulated broker, one ledger per account, and turns each numbered call
 * into an answer table or a refusal text. answer() finds the ledger, lets advance() catch it up
 * with the clock, hands the call to the method for its number and writes the book file when
 * something changed. Prices come from dayBook(), and fills from BrokerMatcher, which works
 * directly on the ledger. keepIn() has to come before open(), since open() takes an account's
 * earlier ledger from what keepIn() read.
 */
#include "tradeserver/BrokerBook.h"

#include "tradeserver/BrokerMatcher.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeAnswers.h"

#include "demomarket/IntradayPath.h"
#include "demomarket/TradingDays.h"
#include "foundation/FileIO.h"
#include "foundation/LocalDate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace tradeserver {

namespace {

// The side of an order's flag: limit, market (67, 68) and after-hours fixed-price (102, 103)
// buys and sells; nothing for any other flag.
std::optional<std::int32_t> sideOf(std::string_view flag) {
    if (flag == "0" || flag == "67" || flag == "102") return 0;
    if (flag == "1" || flag == "68" || flag == "103") return 1;
    return std::nullopt;
}

// A buy (67) or a sell (68) at the market's price.
bool atMarket(std::string_view flag) { return flag == "67" || flag == "68"; }

bool onStarBoard(const demomarket::Security& s) {
    return s.kind == demomarket::Security::Kind::Star || s.kind == demomarket::Security::Kind::StarCdr;
}

// The market-price kinds an exchange takes: Shenzhen all five of its own; Shanghai the two
// over five levels, and on the STAR board either side's best price besides.
bool takesKind(const demomarket::Security& s, std::int64_t kind) {
    using M = BrokerMatcher;
    if (s.setcode == 0)
        return kind == M::kOppositeBest || kind == M::kOwnBest || kind == M::kFillAndCancel ||
            kind == M::kFiveLevelsAndCancel || kind == M::kAllOrNothing;
    if (kind == M::kFiveLevelsAndCancel || kind == M::kFiveLevelsThenLimit) return true;
    return onStarBoard(s) && (kind == M::kOppositeBest || kind == M::kOwnBest);
}

// How far a market-price order of `side` may reach, as a broker reckons funds for it: the
// day's limit on its side; without limits the book's farthest level.
double reachOf(const demomarket::DayBook& book, std::int32_t side, std::int32_t decimals) {
    // A limitUp of zero or less stands for a day without limits. The loop then keeps overwriting
    // reach, so the last level that has volume wins; with an empty side the last price remains.
    double reach = side == 0 ? book.limitUp : book.limitDown;
    if (book.limitUp <= 0) {
        reach = book.last;
        for (const demomarket::BookLevel& level : side == 0 ? book.asks : book.bids)
            if (level.volume > 0) reach = level.price;
    }
    // Taken to whole price steps and back, so that the amount frozen and the limit check in
    // refusalOf() rest on the same price.
    return static_cast<double>(BrokerMatcher::steps(reach, decimals)) / std::pow(10.0, decimals);
}

// A missing field and an empty one look the same to callers, and of two fields with the same key
// the first counts.
std::string fieldOf(const BrokerBook::Fields& fields, std::string_view key) {
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return {};
}

// A positive decimal amount or price; nothing for anything else.
std::optional<double> amountOf(std::string_view text) {
    // The whole text has to be a number: "10.5x" and an empty text are refused, while "1e3" is
    // read as 1000. from_chars also accepts "inf" and "nan", which is why isfinite is asked.
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// A positive whole number, under the same rule that nothing may follow it: "100" passes, while
// "100.0", "+100", "0" and a number beyond 64 bits give nothing.
std::optional<std::int64_t> countOf(std::string_view text) {
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

// A refusal is an ordinary answer text. Returning no text at all is kept for an account or
// function this book does not know.
std::string refusal(std::string_view text) { return TradeAnswers::message("1", "-1", text); }

std::string one(std::int32_t fieldId, std::string_view name, std::string value) {
    return TradeAnswers::table(1, {{fieldId, std::string(name)}}, {{std::move(value)}});
}

// What a cancel took off the order: the part not filled, once the order is closed unfilled.
std::int64_t cancelledOf(const BrokerOrder& o) { return o.open ? 0 : o.remaining(); }

// For an order of 1000 with 300 filled this reads 部成 while it is open and 部撤 once closed. With
// nothing filled the two are 已报 and 已撤.
std::string status(const BrokerOrder& o) {
    if (o.open) return o.filled > 0 ? "部成" : "已报";
    if (o.filled >= o.quantity) return "已成";
    return o.filled > 0 ? "部撤" : "已撤";
}

std::string priceText(double value, std::int32_t decimals) {
    // A value that rounds to nothing is no loss: a value equal to its cost reads "0.00".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    // to_chars pays no heed to the locale, so the decimal sign is a point wherever the server
    // runs.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "0.00";
}

std::string money(double value) { return priceText(value, 2); }

// Earlier days kept at most: the oldest go first, so that the book file stays far below its
// size limit however long a demo runs.
constexpr std::size_t kMaxPastOrders = 10000;
constexpr std::size_t kMaxPastFills = 10000;
constexpr std::size_t kMaxFlows = 20000;

// The days a history query asks for (F126 to F127, yyyymmdd); nothing when either is no date.
std::optional<std::pair<std::int32_t, std::int32_t>> rangeOf(const BrokerBook::Fields& fields) {
    // The length is checked first, which also keeps stoi within 32 bits: eight digits reach
    // 99999999 at most. A range whose start lies after its end is accepted and simply matches no
    // day.
    const std::string from = fieldOf(fields, "F126");
    const std::string to = fieldOf(fields, "F127");
    if (from.size() != 8 || to.size() != 8 || !platform::LocalDate::parseDate(from) ||
        !platform::LocalDate::parseDate(to))
        return std::nullopt;
    return std::make_pair(std::stoi(from), std::stoi(to));
}

// The order of these headings is the order of the cells in orderRow(): six from tradeCells(), then
// seven of its own. A column added or moved here has to be changed there too.
std::vector<TradeAnswers::Heading> orderHeadings() {
    return {{146, "合同编号"}, {140, "证券代码"},  {141, "证券名称"}, {130, "买卖标志", 1}, {131, "买卖"},
            {145, "委托价格"}, {144, "委托数量"},  {152, "成交数量"}, {147, "状态"},        {154, "撤单数量"},
            {150, "委托时间"}, {100, "交易所", 1}, {123, "股东代码"}};
}

// Goes with fillRow() in the same way: the six cells of tradeCells(), then quantity, amount, time,
// fill number and holder.
std::vector<TradeAnswers::Heading> fillHeadings() {
    return {{146, "合同编号"}, {140, "证券代码"}, {141, "证券名称"}, {130, "买卖标志", 1},
            {131, "买卖"},     {155, "成交价格"}, {152, "成交数量"}, {151, "成交金额"},
            {150, "成交时间"}, {153, "成交编号"}, {123, "股东代码"}};
}

// A history's columns: the day first, then those of the day's own list.
std::vector<TradeAnswers::Heading> dated(const char* name, std::vector<TradeAnswers::Heading> headings) {
    // history() puts the date in front of every row, so the heading has to go in front as well.
    headings.insert(headings.begin(), {142, name});
    return headings;
}

const char* businessOf(const BrokerFlow& flow) {
    switch (flow.kind) {
    case BrokerFlow::Buy: return "证券买入";
    case BrokerFlow::Sell: return "证券卖出";
    case BrokerFlow::BankIn: return "银行转证券";
    default: return "证券转银行";
    }
}

// The account's link to the bank the call names (F1101); null when it has none there.
template <class LedgerT>
auto bankOf(LedgerT& ledger, const BrokerBook::Fields& fields) -> decltype(ledger.banks.data()) {
    // One body serves both kinds of ledger: transfer() gets a pointer it can change the balance
    // through, bankBalance() a pointer to const. Either points into ledger.banks and holds only
    // while that vector is left alone.
    const std::string code = fieldOf(fields, "F1101");
    for (auto& b : ledger.banks)
        if (b.yhdm == code) return &b;
    return nullptr;
}

// The holder account type a security trades under: Shenzhen A 0, Shanghai A 1, Shenzhen B
// 2, Shanghai B 3.
std::int32_t holderTypeOf(const demomarket::Security& security) {
    const bool b = security.kind == demomarket::Security::Kind::BShare;
    return security.setcode == 1 ? (b ? 3 : 1) : (b ? 2 : 0);
}

}  // namespace

// A null clock means the system's real one, so clock_ can be used everywhere without a check.
BrokerBook::BrokerBook(std::shared_ptr<const platform::SystemClock> clock)
    : clock_(clock ? std::move(clock) : platform::RealSystemClock::instance()) {}

// Reads earlier books into kept_ and remembers the file for save(). A file that does not exist yet
// is no error: the first save makes it. Called after open(), it would not reach the accounts
// already open.
void BrokerBook::keepIn(const std::filesystem::path& file) {
    file_ = file;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return;
    const auto bytes = platform::FileIO::readFile(file, BrokerBookFile::kMaxBytes + 1, error);
    // Copied out now because the rename below writes into the same error object, while the message
    // still needs the reason the book could not be read.
    std::string why = error ? error.message() : std::string();
    std::optional<BrokerBooks> books;
    if (bytes)
        books =
            BrokerBookFile::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), why);
    if (!books) {
        // Moved aside rather than overwritten: nothing of it is lost.
        std::filesystem::path aside = file;
        aside += ".bad";
        std::filesystem::rename(file, aside, error);
        // By now error tells how the rename went, so the new name is printed only when the old
        // file was really moved.
        std::fprintf(stderr, "trade-server: %s is not a readable book (%s); starting with fresh books%s%s\n",
                     file.c_str(), why.c_str(), error ? "" : ", the old file kept as ", error ? "" : aside.c_str());
        return;
    }
    kept_ = std::move(*books);
    // The counters only ever go up here. With 57 in the file and 1 in memory the next order
    // becomes 57, so numbers already in the books are not given out again.
    nextOrder_ = std::max(nextOrder_, kept_.nextOrder);
    nextFill_ = std::max(nextFill_, kept_.nextFill);
    std::fprintf(stderr, "trade-server: books of %zu account(s) taken from %s\n", kept_.ledgers.size(), file.c_str());
}

// Brings an account into use. With a ledger from the file, its cash, positions, orders and date go
// on from there, and the account's own cash and positions are ignored; they count only for an
// account the file does not hold.
void BrokerBook::open(const BrokerAccount& account) {
    Ledger ledger;
    const auto kept = kept_.ledgers.find(account.account);
    if (kept != kept_.ledgers.end()) {
        ledger = std::move(kept->second);
        // Taken out of kept_ because from here on ledgers_ holds the account. Ledgers still in
        // kept_ belong to accounts not opened so far.
        kept_.ledgers.erase(kept);
        // Bank names and numbers come from the account; the file keeps balances.
        std::vector<BrokerBank> banks = account.banks;
        // Only balances are carried over, matched by bank code. A bank the file does not know
        // starts with the account's balance, and one the account no longer lists is dropped.
        for (BrokerBank& b : banks)
            for (const BrokerBank& k : ledger.banks)
                if (k.yhdm == b.yhdm) b.balance = k.balance;
        ledger.banks = std::move(banks);
    } else {
        ledger.cash = account.cash;
        ledger.positions = account.positions;
        ledger.banks = account.banks;
        // A new ledger starts on the current day, so the first advance() does not close a day that
        // never was. A ledger from the file keeps its old date, and the next call closes that day.
        ledger.date = platform::LocalDate::dateNumber(*clock_);
    }
    ledger.fundAccount = account.fundAccount;
    // Password and holders come from the account each time, whatever the file says. A password set
    // through changePassword() therefore lasts until the account is opened again.
    ledger.password = account.password;
    ledger.holders.clear();
    for (const BrokerHolder& h : account.holders) ledger.holders[h.gddm] = h.wttype;
    ledgers_[account.account] = std::move(ledger);
    save();
}

// The date is read back from the market instead of using the argument, so that dayBook() compares
// against the day the market really took. The cached paths belong to the former date and have to
// go with it.
void BrokerBook::tradeOn(std::int32_t tradeDate) {
    market_ = demomarket::DemoMarket(tradeDate);
    marketTradeDate_ = market_.tradeDate();
    tradeDatePaths_.clear();
}

void BrokerBook::followMarket(demomarket::MarketClock clock) {
    // The date has to be read before the clock is moved into marketClock_.
    tradeOn(clock.now().date);
    marketClock_ = std::move(clock);
}

demomarket::DayBook BrokerBook::dayBook(const demomarket::Security& security) const {
    // Without a market clock, or for a day further back, the book is that of the whole day, not of
    // a moment in it.
    if (daysBack_ > 0 || !marketClock_) return demomarket::DemoMarket::book(security, daysBack_);
    // The trade date as far as it has traded by the market's clock, as the quote pages show it.
    const demomarket::MarketClock::Reading now = marketClock_->now();
    // The exchange is part of the key because the same code can stand for different securities in
    // Shanghai and Shenzhen. A path is worked out once per security and trade date; only the
    // number of minutes taken from it grows with the clock.
    const std::pair key{security.setcode, security.code};
    auto path = tradeDatePaths_.find(key);
    if (path == tradeDatePaths_.end()) path = tradeDatePaths_.emplace(key, demomarket::tradeDatePath(security)).first;
    return demomarket::bookSoFar(security, path->second,
                                 demomarket::tradedSoFar(marketTradeDate_, now.date, now.secondsOfDay).minutes);
}

// Numbers the matching rounds since the clock's epoch, so that all calls within the same
// kRoundSeconds get the same number. It follows the broker's clock, not the market's.
std::int64_t BrokerBook::round() const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count();
    return seconds / BrokerMatcher::kRoundSeconds;
}

std::string BrokerBook::timeOfDay() const {
    const std::string stamp = platform::LocalDate::formatDateTime(*clock_);  // yyyyMMdd:HHmmss
    // The stamp has 15 characters, with the date in 0 to 7, a colon at 8 and six digits from 9:
    // one ending in ":093005" gives "09:30:05". A shorter stamp would make substr read past its
    // end.
    if (stamp.size() < 15) return "00:00:00";
    return stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
}

// Brings a ledger up to the present: ends its day if the date has changed, then tries every order
// of the day against the current book. No timer does this, so resting orders fill when the
// account's next call arrives. The result says whether there is something to save.
bool BrokerBook::advance(Ledger& ledger) {
    bool changed = false;
    const std::int32_t today = platform::LocalDate::dateNumber(*clock_);
    // Any other date ends the day, and a gap of several days ends just one, since nothing was
    // booked in between.
    if (ledger.date != today) {
        // Every open order lapses with its day, and with it everything frozen.
        closeDay(ledger);
        ledger.frozen = 0;
        // Shares bought on a day cannot be sold until the next; clearing this count is what lets
        // sellable() include them.
        for (BrokerPosition& p : ledger.positions) p.boughtToday = 0;
        // Set only after closeDay(), which files the orders and fills under the date still in the
        // ledger.
        ledger.date = today;
        changed = true;
    }
    const std::int64_t now = round();
    const std::string time = timeOfDay();
    // match() stands left of the || on purpose: the other way round, the first change would keep
    // all later orders from being matched. Orders in a code the market does not trade are passed
    // over.
    for (Order& o : ledger.orders)
        if (const demomarket::Security* s = market_.tradable(o.code))
            changed = BrokerMatcher::match(ledger, o, *s, dayBook(*s), now, time, nextFill_) || changed;
    return changed;
}

// Moves the day's orders and fills to pastDays and then trims old records. A day without either
// leaves no entry. Flows and transfers are not tied to a day's entry and stay in their own lists.
void BrokerBook::closeDay(Ledger& ledger) {
    if (!ledger.orders.empty() || !ledger.fills.empty()) {
        for (Order& o : ledger.orders) o.open = false;
        // If the last entry already bears this date, the records are added to it, so that a date
        // does not appear twice in a row.
        if (ledger.pastDays.empty() || ledger.pastDays.back().date != ledger.date)
            ledger.pastDays.push_back({ledger.date, {}, {}});
        BrokerDay& day = ledger.pastDays.back();
        day.orders.insert(day.orders.end(), ledger.orders.begin(), ledger.orders.end());
        day.fills.insert(day.fills.end(), ledger.fills.begin(), ledger.fills.end());
        ledger.orders.clear();
        ledger.fills.clear();
    }
    // Whole days are dropped, oldest first, until both totals fit. Days of 6000, 5000 and 3000
    // orders make 14000, so the first goes and 8000 remain. A single day of 12000 is kept.
    std::size_t orders = 0;
    std::size_t fills = 0;
    for (const BrokerDay& d : ledger.pastDays) {
        orders += d.orders.size();
        fills += d.fills.size();
    }
    // The day just closed stays whatever its size: it was the day's own list until now.
    auto kept = ledger.pastDays.begin();
    for (; kept + 1 < ledger.pastDays.end() && (orders > kMaxPastOrders || fills > kMaxPastFills); ++kept) {
        orders -= kept->orders.size();
        fills -= kept->fills.size();
    }
    ledger.pastDays.erase(ledger.pastDays.begin(), kept);
    // Flows are trimmed one by one from the front: of 20005 the first five go.
    if (ledger.flows.size() > kMaxFlows)
        ledger.flows.erase(ledger.flows.begin(),
                           ledger.flows.begin() + static_cast<std::ptrdiff_t>(ledger.flows.size() - kMaxFlows));
}

// Writes all ledgers to the file and gives the reason in why when that fails. Without a file set
// the books live in memory only, and this counts as success.
bool BrokerBook::save(std::string& why) const {
    if (file_.empty()) return true;
    // Starts from the ledgers not opened in this run and lays the open ones over them, so that
    // saving one account does not lose another's books.
    BrokerBooks books = kept_;
    for (const auto& [account, ledger] : ledgers_) books.ledgers[account] = ledger;
    books.nextOrder = nextOrder_;
    books.nextFill = nextFill_;
    std::error_code error;
    const std::filesystem::path folder = file_.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        // Only a folder made here is closed to other users; one that was there before keeps its
        // permissions.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
    }
    const std::string text = BrokerBookFile::format(books);
    if (platform::FileIO::writeAtomicallyWithMode(
            file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600, error))
        return true;
    why = error.message();
    std::fprintf(stderr, "trade-server: cannot keep the books in %s: %s\n", file_.c_str(), why.c_str());
    return false;
}

// For changes nobody waits on, such as fills found while answering a query. A failure is printed
// by the other save(), and the books carry on in memory.
void BrokerBook::save() const {
    std::string ignored;
    save(ignored);
}

// Null for an account that is not open. The pointer looks into the ledger itself, so it shows a
// later password change as well.
const std::string* BrokerBook::passwordOf(const std::string& account) const {
    const auto it = ledgers_.find(account);
    return it == ledgers_.end() ? nullptr : &it->second.password;
}

std::optional<std::string> BrokerBook::answer(const std::string& account, std::int32_t function, const Fields& fields) {
    const auto it = ledgers_.find(account);
    if (it == ledgers_.end()) return std::nullopt;
    Ledger& ledger = it->second;
    // Done before the copy below is taken, so that a call undone after a failed write still keeps
    // the fills and the day's end that time has brought.
    bool changed = advance(ledger);
    if (!changesBooks(function)) {
        std::optional<std::string> text = answer(ledger, function, fields, changed);
        if (changed) save();
        return text;
    }
    // What changes the books is confirmed only once written: an order confirmed and then
    // lost at the next start would be worse than one refused. The books go back to how the
    // call found them.
    const Ledger before = ledger;
    // The counters are put back along with the ledger, since an order takes a number and may fill
    // at once. The next order then gets the number of the refused one.
    const std::int32_t nextOrder = nextOrder_;
    const std::int32_t nextFill = nextFill_;
    std::optional<std::string> text = answer(ledger, function, fields, changed);
    std::string why;
    // Calls of this kind are written whatever their outcome, even when the method refused them,
    // because the choice is made by function number alone.
    if (save(why)) return text;
    ledger = before;
    nextOrder_ = nextOrder;
    nextFill_ = nextFill;
    return refusal("交易服务器无法记录此笔业务,未受理:" + why);
}

// Decides which calls are confirmed only after writing. A new function that moves money, shares or
// orders has to be listed here, or a failed write would not undo it.
bool BrokerBook::changesBooks(std::int32_t function) {
    switch (function) {
    case 202:
    case 200:
    case 1384:
    case 900: return true;
    default: return false;
    }
}

std::optional<std::string> BrokerBook::answer(Ledger& ledger, std::int32_t function, const Fields& fields,
                                              bool& changed) {
    // Only calls that change the books are written back.
    if (changesBooks(function)) changed = true;
    switch (function) {
    case 104: return funds(ledger);
    case 1114: return positions(ledger);
    case 110: return maximum(ledger, fields);
    case 102: return security(fields);
    case 1124: return securityFunds(ledger, fields);
    case 202: return order(ledger, fields);
    case 200: return cancel(ledger, fields);
    case 1384:  // the STAR board's and after-hours orders, and their cancels
        // One function number serves both: a contract number in F146 means a cancel, its absence a
        // new order.
        return fieldOf(fields, "F146").empty() ? order(ledger, fields) : cancel(ledger, fields);
    case 1100: return orders(ledger, true);
    case 1102: return orders(ledger, false);
    case 1108: return fills(ledger);
    case 1104: return pastOrders(ledger, fields);
    case 1110: return pastFills(ledger, fields);
    case 1118: return flows(ledger, fields);
    case 908: return banks(ledger);
    case 900: return transfer(ledger, fields);
    case 902: return transfers(ledger);
    case 904: return bankBalance(ledger, fields);
    case 106: return changePassword(ledger, fields);
    case 108: return one(149, "提示信息", "资金密码已修改");  // the fund password is the trade password
    default: return std::nullopt;
    }
}

std::string BrokerBook::funds(const Ledger& ledger) const {
    // Holding 1000 at a cost of 28.00 with a last price of 28.50 adds 28500 to the value and 500
    // to the gain. A code the market does not trade adds nothing to either.
    double value = 0;
    double gain = 0;
    for (const BrokerPosition& p : ledger.positions)
        if (const demomarket::Security* s = market_.tradable(p.code)) {
            const double last = dayBook(*s).last;
            value += last * static_cast<double>(p.quantity);
            gain += (last - p.cost) * static_cast<double>(p.quantity);
        }
    // Cash held for open buys is still the account's own: it counts in the balance and the total,
    // and is taken off only what is available or may be withdrawn.
    return TradeAnswers::table(
        1,
        {{132, "币种"},
         {300, "资金余额"},
         {301, "可用资金"},
         {302, "可取资金"},
         {161, "冻结资金"},
         {205, "参考市值"},
         {310, "总资产"},
         {204, "浮动盈亏"}},
        {{"0", money(ledger.cash), money(ledger.cash - ledger.frozen), money(ledger.cash - ledger.frozen),
          money(ledger.frozen), money(value), money(ledger.cash + value), money(gain)}});
}

// Holdings less today's purchases less what open sells still have to deliver: 1000 held, 200 of
// them bought today and 300 waiting in a sell leave 500. An empty holder code adds up all holders.
// Nothing is reserved in the position itself, so closing a sell order frees its shares at once.
std::int64_t BrokerBook::sellable(const Ledger& ledger, std::string_view code, std::string_view gddm) const {
    std::int64_t quantity = 0;
    for (const BrokerPosition& p : ledger.positions)
        if (p.code == code && (gddm.empty() || p.gddm == gddm)) quantity += p.quantity - p.boughtToday;
    for (const Order& o : ledger.orders)
        if (o.open && o.side == 1 && o.code == code && (gddm.empty() || o.gddm == gddm)) quantity -= o.remaining();
    return std::max<std::int64_t>(quantity, 0);
}

std::string BrokerBook::positions(const Ledger& ledger) const {
    std::vector<std::vector<std::string>> rows;
    for (const BrokerPosition& p : ledger.positions) {
        const demomarket::Security* s = market_.tradable(p.code);
        // A security the market does not know is valued at its cost, which makes its gain 0.00,
        // and is listed with its code as name.
        const double price = s ? dayBook(*s).last : p.cost;
        const double value = price * static_cast<double>(p.quantity);
        rows.push_back({p.code, s ? s->name : p.code, p.gddm, ledger.fundAccount, "", std::to_string(p.quantity),
                        std::to_string(sellable(ledger, p.code, p.gddm)), money(value),
                        money(value - p.cost * static_cast<double>(p.quantity)), "", "0"});
    }
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeAnswers::table(total,
                               {{140, "证券代码"},
                                {141, "证券名称"},
                                {123, "股东代码"},
                                {121, "资金账号"},
                                {173, "席位代码"},
                                {200, "证券数量"},
                                {201, "可卖数量"},
                                {205, "参考市值"},
                                {204, "浮动盈亏"},
                                {125, "账号类别"},
                                {213, "持仓标志"}},
                               rows);
}

// Answers how much could be bought or sold now, by the same rules refusalOf() applies later. Any
// flag that is not a sell is reckoned as a buy.
std::string BrokerBook::maximum(const Ledger& ledger, const Fields& fields) const {
    const std::string code = fieldOf(fields, "F140");
    const demomarket::Security* s = market_.tradable(code);
    if (!s) return refusal("证券代码不存在");
    const std::string flag = fieldOf(fields, "F130");
    std::int64_t most = 0;
    if (sideOf(flag) == 1) {
        most = sellable(ledger, code, fieldOf(fields, "F123"));
    } else {
        // A market-price buy names a nominal price; the broker reckons it at the limit up, as
        // it freezes it. A STAR share's names its protection price, which it is reckoned at.
        auto price = amountOf(fieldOf(fields, "F949"));
        if (atMarket(flag) && !onStarBoard(*s)) price = reachOf(dayBook(*s), 0, s->decimals);
        if (!price || *price <= 0) return refusal("委托价格无效");
        // Rounded down to lots of 100: 100000 at 28.00 pays for 3571 shares, and 3571 / 100 * 100
        // in whole numbers gives 3500.
        most = static_cast<std::int64_t>((ledger.cash - ledger.frozen) / *price) / 100 * 100;
    }
    return TradeAnswers::table(1, {{201, "最大数量"}, {301, "可用资金"}},
                               {{std::to_string(std::max<std::int64_t>(most, 0)), money(ledger.cash - ledger.frozen)}});
}

std::string BrokerBook::security(const Fields& fields) const {
    const demomarket::Security* s = market_.tradable(fieldOf(fields, "F140"));
    if (!s) return refusal("证券代码不存在");
    return TradeAnswers::table(
        1, {{140, "证券代码"}, {141, "证券名称"}, {100, "交易所"}, {145, "价格"}},
        {{s->code, s->name, std::to_string(s->setcode), priceText(dayBook(*s).last, s->decimals)}});
}

std::string BrokerBook::securityFunds(const Ledger& ledger, const Fields& fields) const {
    const demomarket::Security* s = market_.tradable(fieldOf(fields, "F140"));
    if (!s) return refusal("证券代码不存在");
    return TradeAnswers::table(1, {{140, "证券代码"}, {141, "证券名称"}, {100, "交易所"}, {301, "可用资金"}},
                               {{s->code, s->name, std::to_string(s->setcode), money(ledger.cash - ledger.frozen)}});
}

// Gives the first reason against an order, or nothing if it may stand. It has to run before the
// order is added or its money frozen, otherwise the order would count against itself in the funds
// and in sellable().
std::optional<std::string> BrokerBook::refusalOf(const Ledger& ledger, const Order& o,
                                                 const demomarket::Security& security) const {
    // An exchange takes an order only under a holder account of its own market: Shanghai or
    // Shenzhen, A or B. An account opened without holders takes any, as an empty code does.
    if (!ledger.holders.empty() && !o.gddm.empty()) {
        const auto holder = ledger.holders.find(o.gddm);
        if (holder == ledger.holders.end()) return "股东代码不存在";
        if (holder->second != holderTypeOf(security)) return "股东代码与证券所属市场不符";
    }
    // Only buys are held to lots of 100, so an odd remainder can still be sold.
    if (o.side == 0 && o.quantity % 100 != 0) return "买入数量必须为100股的整数倍";
    const demomarket::DayBook book = dayBook(security);
    // Prices are compared as whole steps, not as doubles, so that one exactly at the limit is not
    // refused over a rounding difference.
    const std::int64_t price = BrokerMatcher::steps(o.price, security.decimals);
    if (book.limitUp > 0 &&
        (price > BrokerMatcher::steps(book.limitUp, security.decimals) ||
         price < BrokerMatcher::steps(book.limitDown, security.decimals)))
        return "委托价格超出涨跌停限制";
    // The small allowance covers rounding in the product; without it, an order for exactly the
    // cash available could be refused. A market-price order already carries the farthest price it
    // may reach, so its worst case is tested.
    if (o.side == 0 && o.price * static_cast<double>(o.quantity) > ledger.cash - ledger.frozen + 1e-6)
        return "可用资金不足";
    if (o.side == 1 && o.quantity > sellable(ledger, o.code, o.gddm)) return "可卖数量不足";
    return std::nullopt;
}

// Checks the fields, then the account, and only then touches the ledger, so a refusal leaves
// neither frozen money nor a used number behind.
std::string BrokerBook::order(Ledger& ledger, const Fields& fields) {
    const std::string code = fieldOf(fields, "F140");
    const demomarket::Security* s = market_.tradable(code);
    if (!s) return refusal("证券代码不存在");
    const auto quantity = countOf(fieldOf(fields, "F144"));
    if (!quantity) return refusal("委托数量无效");
    const auto price = amountOf(fieldOf(fields, "F145"));
    if (!price) return refusal("委托价格无效");
    const std::string flag = fieldOf(fields, "F130");
    const auto side = sideOf(flag);
    if (!side) return refusal("买卖方向无效");
    Order o;
    o.code = code;
    o.gddm = fieldOf(fields, "F123");
    // The caller's text goes into the book file: one that would break its lines is refused.
    if (!BrokerBookFile::keepsHolder(o.gddm)) return refusal("股东代码无效");
    o.side = *side;
    o.price = *price;
    o.quantity = *quantity;
    // Read once, so that the order and any fill made right away bear the same time.
    o.time = timeOfDay();
    std::int32_t kind = 0;
    if (atMarket(flag)) {
        // A market-price order's price is nominal but on the STAR board, where it is the
        // protection price; either way it reaches no farther than the day's limit, and a buy
        // freezes that much.
        const auto named = countOf(fieldOf(fields, "F166"));
        if (!named || !takesKind(*s, *named)) return refusal("该市场不支持此报价方式");
        kind = static_cast<std::int32_t>(*named);
        if (!onStarBoard(*s)) o.price = reachOf(dayBook(*s), o.side, s->decimals);
    }
    if (const auto why = refusalOf(ledger, o, *s)) return refusal(*why);
    // The full amount is held at the order's price: 200 at 28.00 freezes 5600. Sells freeze no
    // cash, as sellable() accounts for them through the open order.
    if (o.side == 0) ledger.frozen += o.price * static_cast<double>(o.quantity);
    o.id = std::to_string(nextOrder_++);
    // The list gets a copy and matching works on that copy, so o still shows the order as it was
    // sent.
    ledger.orders.push_back(o);
    // A marketable order fills at once as far as the book reaches.
    if (kind != 0) {
        BrokerMatcher::matchAtMarket(ledger, ledger.orders.back(), kind, *s, dayBook(*s), round(), o.time, nextFill_);
        // Closed at once, it has no price of its own left; a STAR share's keeps the protection
        // price it was sent with, which its list shows.
        if (!ledger.orders.back().open && onStarBoard(*s)) ledger.orders.back().price = o.price;
    } else {
        BrokerMatcher::match(ledger, ledger.orders.back(), *s, dayBook(*s), round(), o.time, nextFill_);
    }
    // The answer is the same whether the order rests, fills in part or fills at once; the order
    // and fill lists tell which.
    return TradeAnswers::table(1, {{146, "合同编号"}, {149, "提示信息"}}, {{o.id, "委托已提交,合同号" + o.id}});
}

std::string BrokerBook::cancel(Ledger& ledger, const Fields& fields) {
    const std::string id = fieldOf(fields, "F146");
    // Only the current day's orders are searched. Those of earlier days have moved to pastDays and
    // count as unknown here.
    const auto it =
        std::find_if(ledger.orders.begin(), ledger.orders.end(), [&](const Order& o) { return o.id == id; });
    if (it == ledger.orders.end()) return refusal("委托不存在");
    if (!it->open) return refusal(it->filled >= it->quantity ? "委托已成交,不能撤单" : "委托已撤销");
    // Has to come before the answer is made, because cancelledOf() gives 0 for an open order.
    it->open = false;
    // Releases the unfilled part only: a buy of 1000 at 10.00 with 300 filled gives back 7000. The
    // max keeps rounding remainders from pushing the frozen sum below zero.
    if (it->side == 0) ledger.frozen = std::max(0.0, ledger.frozen - it->price * static_cast<double>(it->remaining()));
    return TradeAnswers::table(1, {{149, "提示信息"}, {154, "撤单数量"}},
                               {{"撤单已提交", std::to_string(cancelledOf(*it))}});
}

// The six cells orders and fills have in common. The price has to stay at index 5, where
// orderRow() may replace it. A code the market does not know stands for its own name, with two
// decimals.
std::vector<std::string> BrokerBook::tradeCells(const std::string& id, const std::string& code, std::int32_t side,
                                                double price) const {
    const demomarket::Security* s = market_.tradable(code);
    return {id,
            code,
            s ? s->name : code,
            std::to_string(side),
            side == 0 ? "买入" : "卖出",
            priceText(price, s ? s->decimals : 2)};
}

std::vector<std::string> BrokerBook::orderRow(const Order& o) const {
    std::vector<std::string> row = tradeCells(o.id, o.code, o.side, o.price);
    // A market-price order closed at once has no price: its list names its kind instead.
    if (o.price <= 0) row[5] = "市价";
    const demomarket::Security* s = market_.tradable(o.code);
    row.insert(row.end(),
               {std::to_string(o.quantity), std::to_string(o.filled), status(o), std::to_string(cancelledOf(o)), o.time,
                s ? std::to_string(s->setcode) : "0", o.gddm});
    return row;
}

// The first cell is the number of the order that was filled; the fill's own number comes near the
// end. The amount is worked out here: 300 at 10.50 reads 3150.00.
std::vector<std::string> BrokerBook::fillRow(const BrokerFill& f) const {
    std::vector<std::string> row = tradeCells(f.orderId, f.code, f.side, f.price);
    row.insert(row.end(),
               {std::to_string(f.quantity), money(f.price * static_cast<double>(f.quantity)), f.time, f.id, f.gddm});
    return row;
}

std::string BrokerBook::orders(const Ledger& ledger, bool openOnly) const {
    std::vector<std::vector<std::string>> rows;
    for (const Order& o : ledger.orders)
        if (!openOnly || o.open) rows.push_back(orderRow(o));
    return TradeAnswers::table(static_cast<std::int32_t>(rows.size()), orderHeadings(), rows);
}

std::string BrokerBook::fills(const Ledger& ledger) const {
    std::vector<std::vector<std::string>> rows;
    for (const BrokerFill& f : ledger.fills) rows.push_back(fillRow(f));
    return TradeAnswers::table(static_cast<std::int32_t>(rows.size()), fillHeadings(), rows);
}

// Serves both the order and the fill history: records picks the list within a past day, and rowOf
// turns one record into cells. Both ends of the range count. Dates no record falls on give an
// empty table, while fields that are no dates give a refusal.
template <class Record>
std::string BrokerBook::history(const Ledger& ledger, const Fields& fields, std::vector<Record> BrokerDay::*records,
                                const std::vector<Record>& today,
                                std::vector<std::string> (BrokerBook::*rowOf)(const Record&) const,
                                const std::vector<TradeAnswers::Heading>& headings) const {
    const auto range = rangeOf(fields);
    if (!range) return refusal("查询日期无效");
    std::vector<std::vector<std::string>> rows;
    auto add = [&](std::int32_t date, const std::vector<Record>& list) {
        if (date < range->first || date > range->second) return;
        for (const Record& r : list) {
            std::vector<std::string> row = (this->*rowOf)(r);
            row.insert(row.begin(), std::to_string(date));
            rows.push_back(std::move(row));
        }
    };
    for (const BrokerDay& d : ledger.pastDays) add(d.date, d.*records);
    // The day still running is not in pastDays yet, so it is added last, after the closed ones.
    add(ledger.date, today);
    return TradeAnswers::table(static_cast<std::int32_t>(rows.size()), headings, rows);
}

std::string BrokerBook::pastOrders(const Ledger& ledger, const Fields& fields) const {
    return history(ledger, fields, &BrokerDay::orders, ledger.orders, &BrokerBook::orderRow,
                   dated("委托日期", orderHeadings()));
}

std::string BrokerBook::pastFills(const Ledger& ledger, const Fields& fields) const {
    return history(ledger, fields, &BrokerDay::fills, ledger.fills, &BrokerBook::fillRow,
                   dated("成交日期", fillHeadings()));
}

std::string BrokerBook::flows(const Ledger& ledger, const Fields& fields) const {
    const auto range = rangeOf(fields);
    if (!range) return refusal("查询日期无效");
    // The demo account holds renminbi only (F132: 0; 3 or -1 for every currency).
    const std::string currency = fieldOf(fields, "F132");
    // A query for another currency is no error: every flow is skipped and the table comes back
    // empty.
    const bool renminbi = currency.empty() || currency == "0" || currency == "3" || currency == "-1";
    std::vector<std::vector<std::string>> rows;
    for (const BrokerFlow& f : ledger.flows) {
        if (!renminbi || f.date < range->first || f.date > range->second) continue;
        // A transfer's flow carries the bank's code in the code field, with price and quantity at
        // zero, so these cells are left blank for it.
        const bool fill = f.kind == BrokerFlow::Buy || f.kind == BrokerFlow::Sell;
        const demomarket::Security* s = fill ? market_.tradable(f.code) : nullptr;
        // Amounts are stored without a sign; money that leaves the account gets its minus here.
        rows.push_back({std::to_string(f.date), f.time, businessOf(f), fill ? f.code : "",
                        fill ? (s ? s->name : f.code) : "", fill ? priceText(f.price, s ? s->decimals : 2) : "",
                        fill ? std::to_string(f.quantity) : "", money(f.outgoing() ? -f.amount : f.amount),
                        money(f.balance), "0"});
    }
    return TradeAnswers::table(static_cast<std::int32_t>(rows.size()),
                               {{142, "发生日期"},
                                {150, "发生时间"},
                                {1119, "业务名称"},
                                {140, "证券代码"},
                                {141, "证券名称"},
                                {155, "成交价格"},
                                {152, "成交数量"},
                                {1165, "发生金额"},
                                {300, "资金余额"},
                                {132, "币种"}},
                               rows);
}

std::string BrokerBook::banks(const Ledger& ledger) const {
    std::vector<std::vector<std::string>> rows;
    // The last three cells tell which steps want a password: only the transfer out does, which
    // agrees with the check in transfer().
    for (const BrokerBank& b : ledger.banks)
        rows.push_back({b.yhdm, b.yhmc, b.yhzh, "0", ledger.fundAccount, "0", "1", "0"});
    const auto total = static_cast<std::int32_t>(rows.size());
    return TradeAnswers::table(total,
                               {{1101, "银行代码"},
                                {1102, "银行名称"},
                                {1103, "银行账号"},
                                {132, "币种"},
                                {121, "资金账号"},
                                {1120, "转入密码"},
                                {1121, "转出密码"},
                                {1123, "查询密码"}},
                               rows);
}

// Moves money between a linked bank and the account. Any direction other than "1" counts as bank
// to broker.
std::string BrokerBook::transfer(Ledger& ledger, const Fields& fields) {
    BrokerBank* bank = bankOf(ledger, fields);
    if (!bank) return refusal("银行不存在");
    const auto amount = amountOf(fieldOf(fields, "F1107"));
    if (!amount) return refusal("转账金额无效");
    // The serial is the number of transfers so far plus one, so it stays unique only as long as
    // none is removed from the list.
    Transfer t{bank->yhdm, fieldOf(fields, "F1108") == "1" ? 1 : 0, *amount,
               std::to_string(ledger.transfers.size() + 1), timeOfDay()};
    if (t.direction == 0) {
        if (t.amount > bank->balance) return refusal("银行余额不足");
        bank->balance -= t.amount;
        ledger.cash += t.amount;
    } else {
        // Only funds not frozen for an order may leave; the demo's fund password is its
        // trade password.
        if (fieldOf(fields, "F135") != ledger.password) return refusal("资金密码错误");
        if (t.amount > ledger.cash - ledger.frozen) return refusal("可取资金不足");
        ledger.cash -= t.amount;
        bank->balance += t.amount;
    }
    ledger.transfers.push_back(t);
    // Recorded after the money has moved, because the last value is the balance left: 5000 paid in
    // on 100000 is listed with 105000.
    ledger.flows.push_back({ledger.date, t.time, t.direction == 0 ? BrokerFlow::BankIn : BrokerFlow::BankOut, t.bank, 0,
                            0, t.amount, ledger.cash});
    if (!numberTransfers_) return one(149, "提示信息", "转账已提交");
    return TradeAnswers::table(1, {{149, "提示信息"}, {1106, "流水号"}}, {{"转账已提交", t.serial}});
}

std::string BrokerBook::transfers(const Ledger& ledger) const {
    std::vector<std::vector<std::string>> rows;
    for (const Transfer& t : ledger.transfers) {
        std::vector<std::string> row = {t.bank, t.direction == 0 ? "银行转证券" : "证券转银行", money(t.amount), "0",
                                        t.time};
        // The serial goes in second place here and in the headings below; both hang on the same
        // switch, so cells and columns stay in step.
        if (numberTransfers_) row.insert(row.begin() + 1, t.serial);
        rows.push_back(std::move(row));
    }
    const auto total = static_cast<std::int32_t>(rows.size());
    std::vector<TradeAnswers::Heading> headings = {
        {1101, "银行代码"}, {1108, "方向"}, {1107, "金额"}, {132, "币种"}, {150, "转账时间"}};
    if (numberTransfers_) headings.insert(headings.begin() + 1, {1106, "流水号"});
    return TradeAnswers::table(total, headings, rows);
}

std::string BrokerBook::bankBalance(const Ledger& ledger, const Fields& fields) const {
    const BrokerBank* bank = bankOf(ledger, fields);
    if (!bank) return refusal("银行不存在");
    return TradeAnswers::table(1, {{149, "提示信息"}, {1109, "银行余额"}},
                               {{"银行余额查询成功", money(bank->balance)}});
}

// Takes effect at once wherever the ledger's password is read: through passwordOf(), and as the
// fund password transfer() asks for when money goes out. An empty new password is refused.
std::string BrokerBook::changePassword(Ledger& ledger, const Fields& fields) {
    const std::string fresh = fieldOf(fields, "F136");
    if (fresh.empty()) return refusal("新密码无效");
    ledger.password = fresh;
    return one(149, "提示信息", "交易密码已修改");
}

}  // namespace tradeserver
