#pragma once

#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/TradeLockPanel.h"
#include "tradeviews/TradePages.h"

namespace etrade {

// What the trading pane is built from: its pages, its two panels and the windows its
// function tree opens. Placeholders stand in for the pages and panels not built yet.
struct TradeViewParts {
    TradePageMakers pages = TradePageMakers::placeholders();
    TradeLockPanelMakers panels = TradeLockPanelMakers::placeholders();
    ETradeFuncListView::Windows treeWindows = ETradeFuncListView::Windows::defaults();
};

}  // namespace etrade
