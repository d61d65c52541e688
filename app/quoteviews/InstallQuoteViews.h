#pragma once

#include "quoteviews/EUZst.h"

#include "shell/MainViewPanes.h"

namespace etrade {

// Puts the quote views that exist (the quote list, the watch list store and the single-stock page) in place of the
// main view's stand-ins. The page's charts come from libraries above this one (the K-line chart is in
// app/kline/chart), so the caller hands them in.
void installQuoteViews(MainViewPaneMakers& parts,
                       const EUZst::Components& stockPageCharts = EUZst::Components::placeholders());

}  // namespace etrade
