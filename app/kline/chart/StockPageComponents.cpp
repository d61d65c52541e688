#include "kline/chart/StockPageComponents.h"

#include "kline/chart/DataFxtComponent.h"

namespace etrade {

EUZst::Components stockPageComponents() {
    EUZst::Components components = EUZst::Components::placeholders();
    components.fxt = [](const QRectF& frame, EGetData* data, QWidget* parent) -> FxtChart* {
        return new DataFxtComponent(frame, data, parent);
    };
    return components;
}

}  // namespace etrade
