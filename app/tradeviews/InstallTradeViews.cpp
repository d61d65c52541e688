/*
 * The maker keeps its own copy of the parts, so it can build a pane long after the installing call
 * returned.
 */
#include "tradeviews/InstallTradeViews.h"

#include "tradeviews/ETradeMainView.h"

namespace etrade {

void installTradeViews(MainViewPaneMakers& panes, TradeViewParts parts) {
    panes.tradingPane = [parts = std::move(parts)](EGetData* data, const QRectF& frame,
                                                   QWidget* parent) -> TradingPane* {
        return new ETradeMainView(data, frame, parent, parts);
    };
}

}  // namespace etrade
