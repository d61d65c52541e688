#pragma once
// What the program can save a picture of for the screenshot script and tests, and the name
// the command line gives each. ScreenCapture says what each picture shows.

#include <QString>
#include <QStringView>

#include <optional>

namespace etrade {

enum class CaptureTarget {
    Login,
    Code,
    Main,
    Stock,
    StockFund,  // the single-stock page of a fund quoted under one yuan
    Trade,
    Suitability,
    Web,
    Settings,
    Status,
    Kline,
    // the K-line page's day chart zoomed out over the demo market's newest ex-date, without
    // price adjustment or under forward adjustment (前复权)
    KlinePlain,
    KlineForward,
    KlineYear,  // the yearly K-line of a large stock, whose years pass 2^31 shares
    // the monthly and yearly K-line of an index of five-digit levels, with the detail panel
    KlineIndexMonth,
    KlineIndexYear,
    // the day K-line of the Shanghai composite after the live quote has updated its newest bar
    KlineIndexLive,
    KlineFund,  // the day K-line of a fund quoted under one yuan, with MACD
    // the day K-line with OBV of that fund, and of an index whose totals reach tens of 亿
    KlineFundObv,
    KlineIndexObv,
    StockStar,  // the single-stock page of a STAR share, with its price cage
    StockStarAfterHours,  // that share's after-hours chart, opened by its button on the page
    // the company data of a stock: its newest report's notes, and its finance table; a
    // fund's profile; an index's notes; a Shanghai B share's notes (its price in US dollars)
    CompanyNotes,
    CompanyFinance,
    CompanyFund,
    CompanyIndex,
    CompanyBShare,
    StockBShare,  // the single-stock page of that B share
    Lock,
    LockFast,  // locked, then the fast buy window's code typed on the main window
    Collateral,
    OrderStock,
    OrderFund,
    OrderFundShenzhen,  // a Shenzhen fund, under the Shenzhen holder
    OrderCollateral,
    Cancel,
    CancelWaiting,  // the cancel page the moment a confirmed cancel has gone out
    // the cancel page opened by "22" and Enter, an order chosen with Down and the keys' frame
    // moved on with Ctrl+Down; the day's orders (当日委托) with an order chosen the same way
    CancelKeys,
    DayOrdersChosen,
    Bank,
    Password,
    OrderSent,
    OrderListed,
    OrderWaiting,  // the order page the moment the confirmed order has gone out
    QueryWaiting,  // the day's orders the moment their query has gone out
    FastOrder,
    FastSent,
    OrderFilled,
    // the single-stock page after trading was left and logged in to again
    BookAfterRelogin,
    Search,  // a code typed on the main window: the keyboard search pane and its results
    HistoryFills,  // the trading pane's history of fills ("历史成交")
    FundsFlow,  // the trading pane's funds flow ("资金流水")
    // pages the demo broker does not offer, opened twice: 新股申购 and 配号查询
    Subscription,
    Allotments,
    // the single-stock page after the main window was shrunk to 800x500 and enlarged again
    StockResized,
    // the single-stock page of an exchange's composite index: 上证指数, 深证成指
    IndexShanghai,
    IndexShenzhen,
    SearchIndex,  // index codes typed on the main window: the search pane's names of every length
    ListByVolumeRatio,  // the quote list of 沪深A股 by 量比, larger first
    ListByMarketValue,  // the same by 总市值 (栏目排名 → 总市值排名), its column in view
    ListBonds,  // the quote list of 上证债券
    ListWarrants,  // the quote list of 沪深权证, of which the demo market has none
    // the whole screen at start-up: the login window under the notice of a damaged settings file
    DamagedSettings
};

struct CaptureTargets {
    // The target a command-line name stands for; none for a name the program does not know.
    static std::optional<CaptureTarget> named(QStringView name);
    // Every name, in order, joined by `separator`.
    static QString names(const QString& separator);
    // Whether the picture waits for the main window's quote list to settle rather than for a
    // window that is drawn at once.
    static bool settlesOnMainWindow(CaptureTarget target);
};

}  // namespace etrade
