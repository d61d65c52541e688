/*
 * Fills in two factories of the main view's parts, so that each call makes a new watch list or
 * grid.
 */
#include "quoteviews/QuoteViewParts.h"

#include "quoteviews/EUGrid.h"
#include "quoteviews/StockArray.h"

namespace etrade {

void installQuoteViews(MainViewParts& parts) {
    parts.watchList = [] { return std::make_unique<StockArray>(); };
    parts.grid = [](EGetData* data, const QRectF& frame, QWidget* parent) -> GridPane* {
        return new EUGrid(data, frame, parent);
    };
}

}  // namespace etrade
