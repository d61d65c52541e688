#pragma once
// The whole trading pane with the program's own pages and the function tree it ships, asking
// the harness's hub and telling `opener` what it asks of the main view. It takes `pane`'s
// place, the one before going as the new one is made.

#include "tradeviews/ETradeMainView.h"

#include "TradeViewsHarness.h"

#include "foundation/ResourceLocator.h"

#include <filesystem>
#include <memory>

namespace tradeviewstest {

inline ETradeMainView& programPane(TradeViewsHarness& h, RecordingMainView& opener,
                                   std::unique_ptr<ETradeMainView>& pane) {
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

}  // namespace tradeviewstest
