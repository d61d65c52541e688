#pragma once
// An order-entry page inside the whole trading pane, for what the pane itself asks of the
// page (刷新, the session back, the lock lifted).

#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/WtOrderKinds.h"

#include "OrderEntryFixture.h"
#include "ProgramPane.h"

#include <memory>
#include <string>

namespace tradeviewstest {

class OrderEntryPaneFixture : public OrderEntryFixture {
protected:
    ETradeMainView& makePane() { return programPane(h, opener, pane); }
    // 买入 opened in the pane `p`, as the function tree opens it.
    ETradeWTView& buyPage(ETradeMainView& p) {
        h.hub->tradeType = WtOrderKinds::kBuy;
        p.dealSelect(kOrderPage, WtOrderKinds::kBuy);
        p.dealTradeProcess(std::string(), -1, kOrderPage, WtOrderKinds::kBuy, -1, std::string());
        auto* page = dynamic_cast<ETradeWTView*>(p.bodyView()->wtView());
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // The lookup's answers for 600000: its market rules, and the funds available (`funds`).
    static ParseRecv rulesOf600000() {
        return answerTable({140, 100, 1228, 958, 962, 961, 963, 964, 226, 227, 166, 194, 133},
                           {{"600000", "1", "2", "", "100", "1000000", "100", "100", "0.01", "0.01", "", "", "0"}});
    }
    static ParseRecv fundsOf600000(const std::string& funds) {
        return answerTable({141, 301, 250, 251, 1092}, {{"浦发银行", funds, "", "", ""}});
    }

    static constexpr std::int32_t kOrderPage = 6101;

    std::unique_ptr<ETradeMainView> pane;
};

}  // namespace tradeviewstest
