#pragma once

#include "tradeviews/TradeViewParts.h"

#include "shell/MainViewPanes.h"

namespace etrade {

// Puts the trading pane in place of the main view's stand-in, built from `parts`.
void installTradeViews(MainViewPaneMakers& panes, TradeViewParts parts = TradeViewParts());

}  // namespace etrade
