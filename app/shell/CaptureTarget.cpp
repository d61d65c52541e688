#include "shell/CaptureTarget.h"

#include <QStringList>

#include <array>

namespace etrade {
namespace {

struct NamedTarget {
    const char* name;
    CaptureTarget target;
    bool mainWindow;
};

constexpr auto kTargets = std::to_array<NamedTarget>({
    {"login", CaptureTarget::Login, false},
    {"code", CaptureTarget::Code, false},
    {"main", CaptureTarget::Main, true},
    {"stock", CaptureTarget::Stock, true},
    {"stock-fund", CaptureTarget::StockFund, true},
    {"trade", CaptureTarget::Trade, true},
    {"sdx", CaptureTarget::Suitability, false},
    {"web", CaptureTarget::Web, true},
    {"settings", CaptureTarget::Settings, true},
    {"status", CaptureTarget::Status, true},
    {"kline", CaptureTarget::Kline, true},
    {"kline-bfq", CaptureTarget::KlinePlain, true},
    {"kline-qfq", CaptureTarget::KlineForward, true},
    {"kline-year", CaptureTarget::KlineYear, true},
    {"kline-index-month", CaptureTarget::KlineIndexMonth, true},
    {"kline-index-year", CaptureTarget::KlineIndexYear, true},
    {"kline-index-live", CaptureTarget::KlineIndexLive, true},
    {"kline-fund", CaptureTarget::KlineFund, true},
    {"kline-fund-obv", CaptureTarget::KlineFundObv, true},
    {"kline-index-obv", CaptureTarget::KlineIndexObv, true},
    {"stock-star", CaptureTarget::StockStar, true},
    {"stock-star-afterhours", CaptureTarget::StockStarAfterHours, true},
    {"f10", CaptureTarget::CompanyNotes, true},
    {"f10-finance", CaptureTarget::CompanyFinance, true},
    {"f10-fund", CaptureTarget::CompanyFund, true},
    {"f10-index", CaptureTarget::CompanyIndex, true},
    {"f10-bshare", CaptureTarget::CompanyBShare, true},
    {"stock-bshare", CaptureTarget::StockBShare, true},
    {"lock", CaptureTarget::Lock, true},
    {"lock-fast", CaptureTarget::LockFast, true},
    {"dbphz", CaptureTarget::Collateral, true},
    {"order-stock", CaptureTarget::OrderStock, true},
    {"order-fund", CaptureTarget::OrderFund, true},
    {"order-fund-sz", CaptureTarget::OrderFundShenzhen, true},
    {"order-collateral", CaptureTarget::OrderCollateral, true},
    {"cancel", CaptureTarget::Cancel, false},
    {"cancel-waiting", CaptureTarget::CancelWaiting, false},
    {"cancel-keys", CaptureTarget::CancelKeys, false},
    {"orders-chosen", CaptureTarget::DayOrdersChosen, false},
    {"bank", CaptureTarget::Bank, false},
    {"password", CaptureTarget::Password, false},
    {"order-sent", CaptureTarget::OrderSent, true},
    {"order-listed", CaptureTarget::OrderListed, true},
    {"order-waiting", CaptureTarget::OrderWaiting, true},
    {"query-waiting", CaptureTarget::QueryWaiting, true},
    {"fast-order", CaptureTarget::FastOrder, true},
    {"fast-sent", CaptureTarget::FastSent, true},
    {"order-filled", CaptureTarget::OrderFilled, false},
    {"book-relogin", CaptureTarget::BookAfterRelogin, true},
    {"search", CaptureTarget::Search, true},
    {"history-fills", CaptureTarget::HistoryFills, true},
    {"funds-flow", CaptureTarget::FundsFlow, true},
    {"ipo", CaptureTarget::Subscription, true},
    {"allotments", CaptureTarget::Allotments, true},
    {"stock-resized", CaptureTarget::StockResized, true},
    {"index-sh", CaptureTarget::IndexShanghai, true},
    {"index-sz", CaptureTarget::IndexShenzhen, true},
    {"search-index", CaptureTarget::SearchIndex, true},
    {"list-liangbi", CaptureTarget::ListByVolumeRatio, true},
    {"list-zsz", CaptureTarget::ListByMarketValue, true},
    {"list-bonds", CaptureTarget::ListBonds, true},
    {"list-warrants", CaptureTarget::ListWarrants, true},
    {"damaged-settings", CaptureTarget::DamagedSettings, false},
});

}  // namespace

std::optional<CaptureTarget> CaptureTargets::named(QStringView name) {
    for (const NamedTarget& t : kTargets) {
        if (name == QLatin1String(t.name)) return t.target;
    }
    return std::nullopt;
}

QString CaptureTargets::names(const QString& separator) {
    QStringList all;
    for (const NamedTarget& t : kTargets) all << QLatin1String(t.name);
    return all.join(separator);
}

bool CaptureTargets::settlesOnMainWindow(CaptureTarget target) {
    for (const NamedTarget& t : kTargets) {
        if (t.target == target) return t.mainWindow;
    }
    return false;
}

}  // namespace etrade
