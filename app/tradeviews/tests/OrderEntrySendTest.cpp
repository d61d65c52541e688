#include "OrderEntryFixture.h"

#include "tradeviews/BodyDelegate.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtOrderKinds.h"

#include "quote/EGetData.h"

namespace tradeviewstest {
namespace {

class CountingBody final : public BodyDelegate {
public:
    int successes = 0;
    void OnWtSuccess() override { ++successes; }
};

class OrderEntrySendTest : public OrderEntryFixture {
protected:
    std::unique_ptr<ETradeWTView> confirmed(std::int32_t type, const std::string& code, std::int32_t market,
                                            const std::string& price, const std::string& quantity) {
        auto page = makePage(type);
        OrderEntryFixture::type(*page, code);
        page->OnUpdateSetCode(market);
        page->gppriceText->setText(QString::fromStdString(price));
        page->gpnumText->setText(QString::fromStdString(quantity));
        return page;
    }
    std::vector<SentRequest> sendAndRead(ETradeWTView& page) {
        const std::size_t before = h.requests().size();
        page.handleResult(true, 0);
        const auto all = h.requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

TEST_F(OrderEntrySendTest, TheConfirmedOrderGoesToItsBuilder) {
    struct Case {
        const char* name;
        bool credit;
        std::int32_t type;
        std::string code;
        std::int32_t market;
        std::string price, quantity;
        int way;  // index of a market-order kind, -1 for the limit order
        std::int16_t index;
        std::string flag, sentPrice, sentQuantity, feature;
        std::int32_t bondUnit = -1;  // m_ngzdw set after the code's rules; -1 keeps them
    };
    const std::vector<Case> cases = {
        {"limit buy", false, 0, "600000", 1, "10.00", "100", -1, 9, "0", "10.00", "100", "MAC.Stock.Buy"},
        {"limit sell", false, 1, "600000", 1, "10.00", "100", -1, 9, "1", "10.00", "100", "MAC.Stock.Sell"},
        {"market buy sends 1.000", false, 0, "000001", 0, "", "100", 1, 9, "67", "1.000", "100", "MAC.Stock.Buy"},
        {"STAR limit on an ordinary account", false, 0, "688001", 1, "50.00", "200", -1, 132, "0", "50.00", "200",
         "MAC.Stock.Buy"},
        {"STAR on a credit account", true, 0, "688001", 1, "50.00", "200", -1, 9, "15", "50.00", "200",
         "MAC.Credit.dbpmr"},
        {"STAR market, credit, keeps the protection price", true, 0, "688001", 1, "50.00", "200", 1, 9, "67", "50.00",
         "200", "MAC.Credit.dbpmr"},
        {"margin buy", true, 2, "600000", 1, "10.00", "100", -1, 9, "69", "10.00", "100", "MAC.Credit.Rzbuy"},
        {"bond in 手 times ten", false, 0, "120001", 0, "100.000", "5", -1, 9, "0", "100.000", "50", "MAC.Stock.Buy",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.setCredit(c.credit);
        auto page = confirmed(c.type, c.code, c.market, c.price, c.quantity);
        if (c.way >= 0) page->comboBoxSelectionDidChange(page->bjfsCombobox, c.way);
        if (c.bondUnit >= 0) page->m_ngzdw = c.bondUnit;
        page->gppriceText->setText(QString::fromStdString(c.price));
        const auto sent = sendAndRead(*page);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].reqIndex, c.index);
        EXPECT_EQ(sent[0].field("F130"), c.flag);
        EXPECT_EQ(sent[0].field("F145"), c.sentPrice);
        EXPECT_EQ(sent[0].field("F144"), c.sentQuantity);
        EXPECT_EQ(sent[0].field("F362"), c.feature);
        EXPECT_TRUE(page->m_bbusy);
    }
}

TEST_F(OrderEntrySendTest, AnOverRangeQuantityIsRefusedNotSent) {
    auto page = confirmed(WtOrderKinds::kBuy, "120001", 0, "100.000", "300000000");
    page->m_ngzdw = 1;  // counted in units of ten: 3e9 pieces pass the int range
    EXPECT_TRUE(sendAndRead(*page).empty());
    EXPECT_FALSE(page->m_bbusy);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("请输入委托数量"));
}

TEST_F(OrderEntrySendTest, ADroppedRequestEndsTheWaitWithAFailure) {
    auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
    h.link.bneedreloginflag = true;
    EXPECT_TRUE(sendAndRead(*page).empty());
    EXPECT_FALSE(page->m_bbusy);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("委托未能发送,请重新登录后再试"));
}

TEST_F(OrderEntrySendTest, AnswersAreShownByBrokerAndAnAcceptedOrderClearsTheForm) {
    struct Case {
        const char* name;
        std::int16_t broker;
        bool success;
        std::vector<std::string> row;  // fields 149, 146
        std::string text;
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"accepted", 0, true, {"", "A001"}, "委托已提交,合同号是A001", true},
        {"accepted, broker 16", 16, true, {"", "A001"}, "您的申请已提交,合同号是A001", true},
        {"accepted with its own text", 0, true, {"已受理", "A001"}, "已受理", true},
        {"refused", 0, false, {}, "委托已提交,证券系统返回的原因:\r资金不足", false},
        {"refused, broker 16", 16, false, {}, "您的申请处理失败,原因是:\r资金不足", false},
        {"refused, broker 40", 40, false, {}, "委托失败,证券系统返回的原因:\r资金不足", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->clientinfos->m_nQsbs = c.broker;
        CountingBody body;
        auto page = confirmed(WtOrderKinds::kBuy, "600000", 1, "10.00", "100");
        page->setBDelegates(&body);
        ASSERT_EQ(sendAndRead(*page).size(), 1u);
        answer(*page, 9, c.success ? answerTable({149, 146}, {c.row}) : failedAnswer("-1", "资金不足"));
        EXPECT_FALSE(page->m_bbusy);
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(), c.text);
        EXPECT_EQ(page->gpcodeText->text().isEmpty(), c.cleared);
        EXPECT_EQ(body.successes, c.cleared ? 1 : 0);
    }
}

}  // namespace
}  // namespace tradeviewstest
