/*
 * Supplies two factories that build the concrete chart and quote panel on demand and hand them
 * back as FxtChart and HqPanel pointers.
 */
#include "kline/chart/StockPageComponents.h"

#include "kline/chart/DataFxtComponent.h"

#include "quoteviews/DataHqComponent.h"

namespace etrade {

EUZst::Components stockPageComponents() {
    EUZst::Components components;
    // Neither lambda captures anything, so the returned copy stays valid after this call.
    components.fxt = [](const QRectF& frame, EGetData* data, QWidget* parent) -> FxtChart* {
        return new DataFxtComponent(frame, data, parent);
    };
    components.hq = [](const QRectF& frame, EGetData* data, QWidget* parent) -> HqPanel* {
        return new DataHqComponent(frame, data, parent);
    };
    return components;
}

}  // namespace etrade
