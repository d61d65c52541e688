#pragma once

#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/TradePages.h"

namespace etrade {

// What the trading pane is built from: its pages and the windows its function tree opens;
// tests put their own in. The lock panels come from the main view (setLockPanelMakers).
struct TradeViewParts {
    TradePageMakers pages = TradePageMakers::program();
    ETradeFuncListView::Windows treeWindows = ETradeFuncListView::Windows::defaults();
};

}  // namespace etrade
