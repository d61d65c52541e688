#pragma once
// An order-entry page inside the whole trading pane, for what the pane itself asks of the
// page (刷新, the session back, the lock lifted).

#include "OrderEntryFixture.h"
#include "ProgramPane.h"

#include <memory>

namespace tradeviewstest {

class OrderEntryPaneFixture : public OrderEntryFixture {
protected:
    ETradeMainView& makePane() { return programPane(h, opener, pane); }

    std::unique_ptr<ETradeMainView> pane;
};

}  // namespace tradeviewstest
