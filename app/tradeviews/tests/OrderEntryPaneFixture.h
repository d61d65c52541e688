#pragma once
// An order-entry page inside the whole trading pane, for what the pane itself asks of the
// page (刷新, the session back, the lock lifted).

#include "tradeviews/ETradeMainView.h"

#include "OrderEntryFixture.h"

#include "foundation/ResourceLocator.h"

#include <filesystem>
#include <memory>

namespace tradeviewstest {

class OrderEntryPaneFixture : public OrderEntryFixture {
protected:
    ETradeMainView& makePane() {
        platform::ResourceLocator::setRoot(std::filesystem::path(ETRADE_SOURCE_DIR) / "resources");
        TradeViewParts parts;
        parts.treeWindows = {};
        pane = std::make_unique<ETradeMainView>(h.hub.get(), QRectF(0, 0, 1024, 285), nullptr, parts);
        platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
        pane->resize(1024, 285);
        pane->setOperDelegates(&opener);
        pane->setTradeDelegate(&opener);
        pane->show();
        return *pane;
    }

    std::unique_ptr<ETradeMainView> pane;
};

}  // namespace tradeviewstest
