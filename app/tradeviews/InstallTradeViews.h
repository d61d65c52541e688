#pragma once

#include "tradeviews/TradeViewParts.h"

#include "shell/MainViewPanes.h"

namespace etrade {

// Gives the main view the trading pane's maker, the pane built from `parts`. The pane builds
// on the shell, so the shell's defaults have none: the program installs it.
void installTradeViews(MainViewPaneMakers& panes, TradeViewParts parts = TradeViewParts());

}  // namespace etrade
