#include "OrderEntryFixture.h"

#include "tradeviews/WtOrderKinds.h"

namespace tradeviewstest {
namespace {

class OrderEntryQuoteTest : public OrderEntryFixture {
protected:
    std::unique_ptr<ETradeWTView> typed(std::int32_t type, const std::string& code) {
        auto page = makePage(type);
        OrderEntryFixture::type(*page, code);
        return page;
    }
    void quote(const ETradeWTView& page, const quoteserver::SnapshotValues& v) {
        h.quotes.answer4651(page.windindex, 1, {v});
    }
    void quote(const ETradeWTView& page, const std::vector<quoteserver::SnapshotValues>& rows) {
        h.quotes.answer4651(page.windindex, 1, rows);
    }
};

TEST_F(OrderEntryQuoteTest, FirstQuoteFillsNameMarketAndPricePerSide) {
    struct Case {
        std::int32_t type;
        float ask1, bid1, now, close;
        QString price;
    };
    const std::vector<Case> cases = {
        {WtOrderKinds::kBuy, 10.01f, 9.99f, 10.0f, 9.9f, "10.01"},
        {WtOrderKinds::kSell, 10.01f, 9.99f, 10.0f, 9.9f, "9.99"},
        {WtOrderKinds::kBuy, 0, 9.99f, 10.0f, 9.9f, "10.00"},
        {WtOrderKinds::kSell, 10.01f, 0, 0, 9.9f, "9.90"},
    };
    for (const Case& c : cases) {
        auto page = typed(c.type, "600000");
        quote(*page, snapshot("600000", 1, c.ask1, c.bid1, c.now, c.close));
        EXPECT_EQ(page->gppriceText->text(), c.price) << c.type;
        EXPECT_EQ(page->gpnameLabel->text(), "演示股份");
        EXPECT_EQ(page->m_setcode, 1);
        EXPECT_FLOAT_EQ(page->currClose, c.close);
    }
    // The code's market reached the trade road.
    EXPECT_EQ(sent(133).size(), cases.size());
}

TEST_F(OrderEntryQuoteTest, ATypedPriceIsNeverReplacedAndAnOldCodeIsDropped) {
    auto page = typed(WtOrderKinds::kBuy, "600000");
    page->gppriceText->setText("8.88");
    quote(*page, snapshot("600000", 1, 10.01f, 9.99f));
    EXPECT_EQ(page->gppriceText->text(), "8.88");

    auto other = typed(WtOrderKinds::kBuy, "600000");
    quote(*other, snapshot("000001", 0, 10.01f, 9.99f));
    EXPECT_TRUE(other->gppriceText->text().isEmpty());
    EXPECT_TRUE(other->gpnameLabel->text().isEmpty());
    EXPECT_TRUE(sent(133).size() == 1u);
}

// An index or a code nobody knows is refused as soon as its quote answers, and nothing of
// the code shown before it stays on the form.
TEST_F(OrderEntryQuoteTest, AnIndexOrAnUnknownCodeIsRefusedAtOnce) {
    struct Case {
        const char* code;
        std::vector<quoteserver::SnapshotValues> rows;
        const char* message;
    };
    const Case cases[] = {
        {"999999", {snapshot("999999", 1, 3050.5f, 3050.1f, 3050.3f, 3040.0f)}, "指数不能委托交易!"},
        {"399001", {snapshot("399001", 0, 9800.5f, 9800.1f, 9800.3f, 9790.0f)}, "指数不能委托交易!"},
        {"777777", {}, "证券代码不存在!"},
    };
    for (const Case& c : cases) {
        auto page = typed(WtOrderKinds::kBuy, "600000");
        quote(*page, snapshot("600000", 1, 29.78f, 29.77f, 29.77f, 29.5f));
        h.quotes.answer4603(page->windindex, 1, {snapshot("600000", 1, 29.78f, 29.77f, 29.77f, 29.5f)});
        ASSERT_EQ(page->gppriceText->text(), "29.78");
        ASSERT_FALSE(page->pkShowArray.empty());
        const std::size_t before = h.alerts.shown().size();
        OrderEntryFixture::type(*page, c.code);
        quote(*page, c.rows);
        ASSERT_EQ(h.alerts.shown().size(), before + 1) << c.code;
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(), c.message);
        // A late book of the refused code is dropped.
        h.quotes.answer4603(page->windindex, 1, c.rows);
        EXPECT_TRUE(page->pkShowArray.empty()) << c.code;
        EXPECT_TRUE(page->gpcodeText->text().isEmpty()) << c.code;
        EXPECT_TRUE(page->gppriceText->text().isEmpty()) << c.code;
        EXPECT_TRUE(page->gpnameLabel->text().isEmpty()) << c.code;
        EXPECT_FLOAT_EQ(page->fnow, 0) << c.code;
        EXPECT_FLOAT_EQ(page->fztjg, 0) << c.code;
    }
}

// A typed code is asked of both markets; where a Shanghai index has the code of a Shenzhen
// share the page takes the share, whichever the answer lists first.
TEST_F(OrderEntryQuoteTest, TheShareIsTakenOverAnIndexOfTheSameCode) {
    const auto index = snapshot("000010", 1, 8600.5f, 8600.1f, 8600.3f, 8590.0f);
    auto share = snapshot("000010", 0, 12.01f, 11.99f, 12.0f, 11.9f);
    share.name = "民生科技";
    for (const auto& rows : {std::vector{index, share}, std::vector{share, index}}) {
        auto page = typed(WtOrderKinds::kBuy, "000010");
        const std::size_t before = h.alerts.shown().size();
        quote(*page, rows);
        EXPECT_EQ(h.alerts.shown().size(), before);
        EXPECT_EQ(page->gpnameLabel->text(), QStringLiteral("民生科技"));
        EXPECT_EQ(page->m_setcode, 0);
        EXPECT_EQ(page->gppriceText->text(), "12.01");
        EXPECT_EQ(h.hub->inputSave.gddm, "0012345678");
    }
}

// A code that matches a market's rule but is missing from that market's whole code table
// is refused as one no rule knows, on the page and in the fast window, and nothing goes to
// the broker for it; while a table is still short of its count the rule is trusted.
TEST_F(OrderEntryQuoteTest, ACodeTheWholeCodeTableLacksIsRefusedBeforeAnythingIsSent) {
    const auto listed = [](const char* code, std::int32_t market) {
        StockInfo s;
        s.gpcode = code;
        s.setcode = market;
        s.gpname = "演示股份";
        return s;
    };
    h.hub->szStockArray = {listed("000001", 0), listed("000002", 0)};
    h.hub->shStockArray = {listed("600000", 1), listed("600036", 1)};
    h.hub->szStockNum = 2;
    struct Case {
        const char* code;
        std::int16_t shanghaiCount;  // announced; 3 leaves the Shanghai table short
        bool fast;
        bool refused;
    };
    const Case cases[] = {
        {"601999", 2, false, true},  {"601999", 2, true, true},  {"000009", 2, false, true},
        {"600036", 2, false, false}, {"000002", 2, true, false}, {"601999", 3, false, false},
    };
    for (const Case& c : cases) {
        h.hub->shStockNum = c.shanghaiCount;
        auto page = makePage(WtOrderKinds::kSell, c.fast);
        OrderEntryFixture::type(*page, c.code);
        const std::size_t alerts = h.alerts.shown().size();
        const std::size_t requests = h.requests().size();
        h.quotes.answer4651(page->windindex, 1, {});
        if (c.refused) {
            ASSERT_EQ(h.alerts.shown().size(), alerts + 1) << c.code;
            EXPECT_EQ(h.alerts.shown().back().text.toStdString(), "证券代码不存在!");
            EXPECT_EQ(h.requests().size(), requests) << c.code;
            EXPECT_TRUE(page->gpcodeText->text().isEmpty()) << c.code;
        } else {
            EXPECT_EQ(h.alerts.shown().size(), alerts) << c.code;
            // The market and the sell side's maximum go to the broker.
            EXPECT_GE(h.requests().size(), requests + 2) << c.code;
            EXPECT_EQ(page->gpcodeText->text().toStdString(), c.code);
        }
    }
}

TEST_F(OrderEntryQuoteTest, StarMarketBoundFollowsTheBestPriceWithinTheLimits) {
    struct Case {
        std::int32_t type;
        float ask1, bid1, close, bound;
    };
    // Limits are 10% around the close.
    const std::vector<Case> cases = {
        {WtOrderKinds::kBuy, 50.00f, 49.9f, 50.0f, 51.00f},
        {WtOrderKinds::kBuy, 54.00f, 53.9f, 50.0f, 55.00f},  // 55.08 capped at the limit-up
        {WtOrderKinds::kSell, 50.1f, 50.00f, 50.0f, 49.00f},
        {WtOrderKinds::kSell, 46.0f, 45.5f, 50.0f, 45.00f},  // 44.59 raised to the limit-down
    };
    for (const Case& c : cases) {
        auto page = typed(c.type, "688001");
        quote(*page, snapshot("688001", 1, c.ask1, c.bid1, c.close, c.close));
        EXPECT_NEAR(page->fkcbxj, c.bound, 0.001) << c.type << " " << c.ask1;
    }
    auto plain = typed(WtOrderKinds::kBuy, "600000");
    quote(*plain, snapshot("600000", 1, 50.0f, 49.9f));
    EXPECT_FLOAT_EQ(plain->fkcbxj, 0);
}

TEST_F(OrderEntryQuoteTest, FiveLevelsFillTheTableAndSwitchToTheChartOnce) {
    auto page = typed(WtOrderKinds::kBuy, "600000");
    quote(*page, snapshot("600000", 1, 10.01f, 9.99f, 10.0f, 9.9f));
    h.quotes.answer4603(page->windindex, 1, {snapshot("600000", 1, 10.01f, 9.99f, 10.0f, 9.9f)});
    ASSERT_EQ(page->pkShowArray.size(), 10u);
    EXPECT_EQ(page->cellText(0, 0), "卖五");
    EXPECT_EQ(page->cellText(0, 1), "10.05");
    EXPECT_EQ(page->cellText(4, 1), "10.01");
    EXPECT_EQ(page->cellText(5, 2), "110");
    EXPECT_EQ(page->cellText(10, 0), "涨停");
    EXPECT_EQ(page->cellText(10, 1), "10.89");
    EXPECT_EQ(page->cellText(12, 1), "10.00");
    EXPECT_EQ(page->cellText(13, 1), "9.90");
    EXPECT_FALSE(page->m_bfirstqueryflag);
    EXPECT_TRUE(opener.hqCalls.empty());
    h.advance(std::chrono::milliseconds(21));
    ASSERT_EQ(opener.hqCalls.size(), 1u);
    EXPECT_EQ(opener.hqCalls[0].typeID, 6001);
    EXPECT_EQ(opener.hqCalls[0].code, "600000");

    // The opener's own code does not switch the main window.
    auto handed = makePage(WtOrderKinds::kBuy);
    type(*handed, "600000");
    handed->setM_bdoublequeryflag(true);
    h.quotes.answer4603(handed->windindex, 1, {snapshot("600000", 1, 10.01f, 9.99f)});
    h.advance(std::chrono::milliseconds(21));
    EXPECT_EQ(opener.hqCalls.size(), 1u);
}

TEST_F(OrderEntryQuoteTest, TheChartItOpensLeavesTheKeysWhereTheyWere) {
    QWidget window;
    QWidget chart(&window);
    chart.setFocusPolicy(Qt::StrongFocus);
    // The main view gives the page it shows the keys, as it does for a page of its own.
    opener.showsQuotePage = [&chart] { chart.setFocus(); };
    window.show();
    struct Case {
        const char* name;
        bool inForm;
    };
    for (const Case c : {Case{"typing in the form", true}, Case{"the keys elsewhere", false}}) {
        SCOPED_TRACE(c.name);
        auto page = typed(WtOrderKinds::kBuy, "600000");
        page->setParent(&window);
        page->show();
        QWidget list(&window);
        list.setFocusPolicy(Qt::StrongFocus);
        list.show();
        QWidget* keys = c.inForm ? static_cast<QWidget*>(page->gpnumText) : &list;
        keys->setFocus();
        ASSERT_EQ(window.focusWidget(), keys);
        opener.hqCalls.clear();
        quote(*page, snapshot("600000", 1, 10.01f, 9.99f, 10.0f, 9.9f));
        h.quotes.answer4603(page->windindex, 1, {snapshot("600000", 1, 10.01f, 9.99f, 10.0f, 9.9f)});
        h.advance(std::chrono::milliseconds(21));
        ASSERT_EQ(opener.hqCalls.size(), 1u);
        EXPECT_EQ(window.focusWidget(), c.inForm ? keys : &chart);
    }
}

TEST_F(OrderEntryQuoteTest, CellsAreColouredAgainstThePreviousClose) {
    auto page = typed(WtOrderKinds::kBuy, "600000");
    quote(*page, snapshot("600000", 1, 9.95f, 9.80f, 10.0f, 9.9f));
    h.quotes.answer4603(page->windindex, 1, {snapshot("600000", 1, 9.95f, 9.80f, 10.0f, 9.9f)});
    const QColor red(Qt::red), green(0, 192, 0), black(Qt::black), blue(Qt::blue);
    EXPECT_EQ(page->cellColour(0, 0), black);
    EXPECT_EQ(page->cellColour(0, 1), red);  // 9.99 above 9.90
    EXPECT_EQ(page->cellColour(5, 1), green);  // 9.80 below
    EXPECT_EQ(page->cellColour(2, 2), blue);
    EXPECT_EQ(page->cellColour(7, 2), red);
    EXPECT_EQ(page->cellColour(10, 1), red);
    EXPECT_EQ(page->cellColour(11, 1), green);
    // The last price above the close is red, not the colour of an absent STAR bound.
    EXPECT_EQ(page->cellColour(12, 1), red);
}

TEST_F(OrderEntryQuoteTest, ARowClickPicksItsPrice) {
    auto page = typed(WtOrderKinds::kBuy, "600000");
    quote(*page, snapshot("600000", 1, 10.01f, 9.99f, 10.0f, 9.9f));
    h.quotes.answer4603(page->windindex, 1, {snapshot("600000", 1, 10.01f, 9.99f, 10.0f, 9.9f)});
    page->singleClick(6);
    EXPECT_EQ(page->gppriceText->text(), "9.98");
    page->singleClick(11);
    EXPECT_EQ(page->gppriceText->text(), "8.91");
    page->singleClick(-1);
    EXPECT_EQ(page->gppriceText->text(), "8.91");
}

TEST_F(OrderEntryQuoteTest, NoQuoteFallsBackToTheLoginMarket) {
    auto page = typed(WtOrderKinds::kSell, "600000");
    h.quotes.answer4651(page->windindex, 1, {});
    EXPECT_EQ(page->m_setcode, 1);
    EXPECT_FALSE(page->m_bfirstqueryflag);
    EXPECT_EQ(sent(133).size(), 1u);
    // The sell side asks its maximum (the holdings) once.
    EXPECT_EQ(sent(6).size(), 1u);
}

TEST_F(OrderEntryQuoteTest, TheTimerRefreshAsksTheKnownMarketWithoutMovingOn) {
    h.serveQuotes(std::make_shared<quoteserver::MarketData>(20240102));
    auto page = typed(WtOrderKinds::kBuy, "600000");
    ASSERT_TRUE(h.runQuotesUntil([&] { return page->pkShowArray.size() == 10; }));
    const std::size_t before = h.quoteRequests().size();
    const std::size_t tradeBefore = h.requests().size();
    page->refreshHqData();
    EXPECT_TRUE(page->m_brefreshflag);
    EXPECT_EQ(h.quoteRequests().size(), before);
    h.advance(std::chrono::milliseconds(21));
    ASSERT_TRUE(h.runQuotesUntil([&] { return h.quoteRequests().size() >= before + 2; }));
    const auto kept = h.quoteRequests();
    EXPECT_EQ(kept[before].funcCode(), 4651);
    EXPECT_EQ(kept[before + 1].funcCode(), 4603);
    // A refresh neither starts the trade road again nor queries the maximum.
    EXPECT_EQ(h.requests().size(), tradeBefore);
}

// A whole code typed over until less than a code is left (3000 over 601019, a digit taken
// away, all of it) leaves nothing of the last stock beside it: no name, price, maximum or
// book. That stock's answers still on the way, of the quote and of the broker, whether the
// form had shown its figures or not yet, put none of it back, ask nothing for the digits
// typed and refuse nothing; the next whole code is looked up as ever.
TEST_F(OrderEntryQuoteTest, APartialCodeClearsTheLastStockAndDropsItsLateAnswers) {
    const auto shown = snapshot("601019", 1, 10.01f, 9.99f, 10.0f, 9.9f);
    for (const bool fast : {false, true}) {
        for (const bool answered : {true, false}) {
            for (const char* partial : {"3000", "60101", ""}) {
                SCOPED_TRACE(std::string(fast ? "fast window" : "order page") +
                             (answered ? ", shown" : ", answers on the way") + ", \"" + partial + "\"");
                auto page = makePage(WtOrderKinds::kBuy, fast);
                type(*page, "601019");
                if (answered) {
                    quote(*page, shown);
                    h.quotes.answer4603(page->windindex, 1, {shown});
                    maximumIn(*page, "1200");
                    ASSERT_EQ(page->gpnameLabel->text(), QStringLiteral("演示股份"));
                    ASSERT_EQ(page->gppriceText->text(), "10.01");
                    ASSERT_EQ(text(page->maxbuysellLabel), "1200");
                    ASSERT_EQ(page->cellText(4, 1), "10.01");
                    ASSERT_EQ(page->cellText(12, 1), "10.00");
                }
                page->gpcodeText->setText(partial);
                const auto nothingOfTheLastStock = [&page] {
                    EXPECT_TRUE(page->gpnameLabel->text().isEmpty());
                    EXPECT_TRUE(page->gppriceText->text().isEmpty());
                    EXPECT_TRUE(text(page->maxbuysellLabel).empty());
                    EXPECT_TRUE(text(page->moneynumText).empty());
                    for (int row = 0; row < 14; ++row)
                        for (int column = 1; column < 3; ++column)
                            EXPECT_EQ(page->cellText(row, column), "") << row << "," << column;
                };
                nothingOfTheLastStock();
                const std::size_t asked = h.requests().size();
                const std::size_t boxes = h.alerts.shown().size();
                quote(*page, shown);
                h.quotes.answer4651(page->windindex, 1, {});
                h.quotes.answer4603(page->windindex, 1, {shown});
                answer(*page, 133, answerTable({140, 100}, {{"601019", "1"}}));
                answer(*page, 51, answerTable({140, 141, 100, 301}, {{"601019", "演示股份", "1", "115399.30"}}));
                answer(*page, 4, answerTable({140, 930, 910, 946}, {{"601019", "10.01", "9.99", "9.90"}}));
                answer(*page, 5, answerTable({201}, {{"1200"}}));
                answer(*page, 6, answerTable({140, 123, 121, 201}, {{"601019", "A123456789", "10000001", "300"}}));
                nothingOfTheLastStock();
                EXPECT_EQ(h.requests().size(), asked);
                EXPECT_EQ(h.alerts.shown().size(), boxes);
                EXPECT_EQ(page->gpcodeText->text().toStdString(), partial);

                type(*page, "300059");
                auto next = snapshot("300059", 0, 20.01f, 19.99f, 20.0f, 19.9f);
                next.name = "创业样本";
                quote(*page, next);
                EXPECT_EQ(page->gpnameLabel->text(), QStringLiteral("创业样本"));
                EXPECT_EQ(page->gppriceText->text(), "20.01");
            }
        }
    }
}

TEST_F(OrderEntryQuoteTest, ContractExtensionNeedsNoQuote) {
    auto page = typed(WtOrderKinds::kExtendFinancing, "600000");
    EXPECT_TRUE(page->m_strzqdm.empty());
    EXPECT_FALSE(page->m_bfirstqueryflag);
}

}  // namespace
}  // namespace tradeviewstest
