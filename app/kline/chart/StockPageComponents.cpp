#include "kline/chart/StockPageComponents.h"

#include "kline/IndicatorFrame.h"
#include "kline/chart/DataFxtComponent.h"

namespace etrade {

EUZst::Components stockPageComponents() {
    // Set up with the program, long before a chart is opened.
    readyIndicatorStorage();
    EUZst::Components components = EUZst::Components::placeholders();
    components.fxt = [](const QRectF& frame, EGetData* data, QWidget* parent) -> FxtChart* {
        return new DataFxtComponent(frame, data, parent);
    };
    return components;
}

}  // namespace etrade
