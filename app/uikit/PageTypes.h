#pragma once
// The type ids of the pages the main view opens for the panes (OperProcessDelegate's
// getHQProcess and getTradeProcess). Panes, menus, keys and the main view must agree on them,
// and remembered pages keep them, so they are the system's own numbers.

#include <cstdint>

namespace etrade::pagetype {

constexpr std::int32_t kStockPage = 6001;  // a security's page, on its minute chart
constexpr std::int32_t kStockPageKline = 6002;  // the same on its K-line chart
constexpr std::int32_t kQuoteList = 6004;
constexpr std::int32_t kCompanyData = 6006;
constexpr std::int32_t kWebPage = 6007;
constexpr std::int32_t kWebBack = 6008;
constexpr std::int32_t kStockWebPage = 6009;
constexpr std::int32_t kSwitchChart = 6010;
constexpr std::int32_t kFastOrder = 6100;
constexpr std::int32_t kOrderEntry = 6101;
constexpr std::int32_t kQueries = 6102;
constexpr std::int32_t kCancellation = 6104;
constexpr std::int32_t kOrderEntryInView = 6106;
constexpr std::int32_t kTradePaneToggle = 6108;

// The list the quote list shows for the watch list (its first parameter).
constexpr std::int32_t kWatchList = 100;

}  // namespace etrade::pagetype
