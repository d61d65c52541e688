/*
 * Fills the same kind of maker table with the program's working pages. Order entry brings its
 * maker from its own class; the others are built by lambdas that hand on the data source, frame
 * and parent, and return the page as its base type.
 */
#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/ETradeUserInfoView.h"
#include "tradeviews/ETradeWTView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/TradePages.h"

namespace etrade {

TradePageMakers TradePageMakers::program() {
    TradePageMakers makers;
    makers.orderEntry = ETradeWTView::maker();
    makers.query = [](EGetData* data, const QRectF& frame, QWidget* parent, std::int32_t tag) -> QueryPage* {
        return new ETradeUserInfoView(frame, data, parent, tag);
    };
    makers.cancel = [](EGetData* data, const QRectF& frame, QWidget* parent, std::int32_t tag) -> CancelPage* {
        return new ETradeWTCancelView(frame, data, parent, tag);
    };
    makers.bank = [](EGetData* data, const QRectF& frame, QWidget* parent) -> BankPage* {
        return new ETradeBankView(frame, data, parent);
    };
    makers.password = [](EGetData* data, const QRectF& frame, QWidget* parent) -> PasswordPage* {
        return new ETradePasswordView(frame, data, parent);
    };
    return makers;
}

}  // namespace etrade
