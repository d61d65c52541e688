#include "tradeviews/ETradeUserInfoView.h"
#include "tradeviews/ETradeWTView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/TradePages.h"

namespace etrade {

TradePageMakers TradePageMakers::program() {
    TradePageMakers makers = placeholders();
    makers.orderEntry = ETradeWTView::maker();
    makers.query = [](EGetData* data, const QRectF& frame, QWidget* parent, std::int32_t tag) -> QueryPage* {
        return new ETradeUserInfoView(frame, data, parent, tag);
    };
    makers.cancel = [](EGetData* data, const QRectF& frame, QWidget* parent, std::int32_t tag) -> CancelPage* {
        return new ETradeWTCancelView(frame, data, parent, tag);
    };
    return makers;
}

}  // namespace etrade
