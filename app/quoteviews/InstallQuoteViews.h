#pragma once

#include "quoteviews/EUZst.h"

#include "shell/MainViewPanes.h"

namespace etrade {

// Gives the main view the makers of the quote views: the quote list, the watch list store, the
// status bar, the keyboard search, the company data and the single-stock page. The page's chart
// comes from a library above this one (the K-line chart is in app/kline/chart), so the caller
// hands the page's components in (stockPageComponents()).
void installQuoteViews(MainViewPaneMakers& parts, const EUZst::Components& stockPageCharts);

}  // namespace etrade
