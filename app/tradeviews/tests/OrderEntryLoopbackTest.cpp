// A typed code against the loopback quote server and the loopback broker's books: the form
// fills from their answers. The test also reports the requests one code costs and how long
// the form took to fill (reported only; nothing here depends on the time).
#include "OrderEntryFixture.h"
#include "ProgramPane.h"

#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/WtOrderKinds.h"
#include "tradeviews/WtStepper.h"

#include "demomarket/DemoMarket.h"
#include "foundation/Clock.h"
#include "foundation/LocalDate.h"
#include "trade/ParseRecvParser.h"
#include "tradeserver/BrokerBook.h"
#include "tradeserver/BrokerSimulator.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace tradeviewstest {
namespace {

class OrderEntryLoopbackTest : public OrderEntryFixture {
protected:
    OrderEntryLoopbackTest() {
        tradeserver::BrokerAccount account;
        account.account = "10000001";
        account.cash = 100000;
        for (const auto& [code, type] :
             std::vector<std::pair<std::string, std::int32_t>>{{"0012345678", 0}, {"A123456789", 1}}) {
            tradeserver::BrokerHolder holder;
            holder.gddm = code;
            holder.wttype = type;
            holder.zjzh = "10000001";
            account.holders.push_back(holder);
        }
        account.positions = {{"600000", "A123456789", 1000, 9.5}};
        book.open(account);
        // The demo rules of the funds quoted in whole yuan and in tenths.
        auto& rules = h.hub->clientinfos->scinfos->m_scinfos;
        rules.push_back(marketRule(0, "15999", 0, 0));
        rules.push_back(marketRule(1, "51099", 1, 1));
        market = std::make_shared<quoteserver::MarketData>(20240102);
        book.tradeOn(market->tradeDate());  // the broker fills at the book the quotes show
        h.serveQuotes(market);
    }

    // Answers every trade request not answered yet from the broker's books, as the
    // loopback trade server would, and those the answers bring.
    void answerTradeRequests() {
        for (auto requests = h.requests(); answered < requests.size(); requests = h.requests(), ++answered) {
            const SentRequest& r = requests[answered];
            tradeserver::BrokerBook::Fields fields(r.fields.begin(), r.fields.end());
            const auto text = book.answer("10000001", r.function(), fields);
            ParseRecv parsed;
            if (text)
                ParseRecvParser(h.hub->packetKey()).parseText(parsed, *text);
            else
                parsed.setFailure("1", "-1", "演示交易服务器暂不支持此功能");
            h.link.answer(r.objIndex, r.reqIndex, std::move(parsed));
        }
    }

    // Presses the order button with `quantity`, confirms "交易确认" and lets the broker answer.
    void placeOrder(ETradeWTView& page, const QString& quantity) {
        page.gpnumText->setText(quantity);
        h.alerts.script(platform::ui::AlertAnswer::Ok);
        page.doneButtonClick();
        ASSERT_TRUE(page.m_bbusy);
        answerTradeRequests();
        EXPECT_FALSE(page.m_bbusy);
    }

    // The market's last price of `code` times `factor`, as typed into the price field.
    QString priceOf(const std::string& code, double factor) const {
        const quoteserver::SnapshotValues v = market->snapshot(*market->find(code[0] == '6' ? 1 : 0, code));
        return QString::number(static_cast<double>(v.nowP) * factor, 'f', 2);
    }

    // The broker's trading day and fill rounds from a fixed morning, not the wall clock.
    tradeserver::BrokerBook book{std::make_shared<platform::FixedSystemClock>(
        *platform::LocalDate::parseDate("20240102") + std::chrono::hours(10))};
    std::shared_ptr<quoteserver::MarketData> market;
    std::size_t answered = 0;
};

TEST_F(OrderEntryLoopbackTest, ATypedCodeFillsTheForm) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::string code;
        bool holdings;
        std::vector<std::int16_t> trade;  // request indexes in the order they go out
    };
    for (const Case& c : std::vector<Case>{{"stock buy", WtOrderKinds::kBuy, "600000", false, {133, 51, 5}},
                                           {"fund buy", WtOrderKinds::kBuy, "510050", false, {133, 51, 5}},
                                           {"stock sell", WtOrderKinds::kSell, "600000", true, {133, 6, 51}}}) {
        SCOPED_TRACE(c.name);
        auto page = makePage(c.type);
        answerTradeRequests();
        const std::size_t quoteBefore = h.quoteRequests().size();
        const std::size_t tradeBefore = h.requests().size();
        const auto start = std::chrono::steady_clock::now();
        type(*page, c.code);
        const auto filled = [&] {
            answerTradeRequests();
            return !page->gpnameLabel->text().isEmpty() && !page->gppriceText->text().isEmpty() &&
                !page->maxbuysellLabel->text().isEmpty() && page->pkShowArray.size() == 10 &&
                (c.type != WtOrderKinds::kBuy || !page->moneynumText->text().isEmpty());
        };
        ASSERT_TRUE(h.runQuotesUntil(filled))
            << page->gpnameLabel->text().toStdString() << "|" << page->priceText() << "|" << text(page->maxbuysellLabel)
            << "|" << page->pkShowArray.size() << "|" << text(page->moneynumText) << "| quotes "
            << h.quoteRequests().size() << " trade " << h.requests().size();
        const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        // Let late answers in, so that every request of the code is counted.
        h.runQuotesUntil(
            [&] {
                answerTradeRequests();
                return false;
            },
            std::chrono::milliseconds(200));

        const auto* security = market->find(page->m_setcode, c.code);
        ASSERT_NE(security, nullptr);
        EXPECT_EQ(page->gpnameLabel->text().toStdString(), security->name);
        EXPECT_EQ(page->m_setcode, 1);
        EXPECT_EQ(page->m_gdmx->gddm, "A123456789");
        if (c.type == WtOrderKinds::kBuy) {
            EXPECT_EQ(text(page->moneynumText), "100000.00");
        }
        if (c.holdings) {
            EXPECT_EQ(text(page->maxbuysellLabel), "1000");
        }

        std::vector<std::int32_t> quoteFunctions;
        const auto kept = h.quoteRequests();
        for (std::size_t i = quoteBefore; i < kept.size(); ++i) quoteFunctions.push_back(kept[i].funcCode());
        std::vector<std::int16_t> tradeIndexes;
        const auto sentNow = h.requests();
        for (std::size_t i = tradeBefore; i < sentNow.size(); ++i) tradeIndexes.push_back(sentNow[i].reqIndex);
        EXPECT_EQ(quoteFunctions, (std::vector<std::int32_t>{4651, 4603}));
        // Rules (refused by the demo broker), name and funds, and the maximum: a buy asks it
        // once the funds are known, a sell from the holdings as soon as the quote is in.
        EXPECT_EQ(tradeIndexes, c.trade);
        std::printf("[ measure  ] %s: %zu quote + %zu trade requests, form filled after %.1f ms\n", c.name,
                    quoteFunctions.size(), tradeIndexes.size(), elapsed.count());
    }
}

TEST_F(OrderEntryLoopbackTest, AConfirmedBuyReachesTheBrokerAndShowsItsContract) {
    auto page = makePage(WtOrderKinds::kBuy);
    answerTradeRequests();
    type(*page, "600000");
    ASSERT_TRUE(h.runQuotesUntil([&] {
        answerTradeRequests();
        return !page->maxbuysellLabel->text().isEmpty();
    }));
    // Within the day's price limits, which the broker checks as an exchange does.
    page->gppriceText->setText(priceOf("600000", 1.0));
    placeOrder(*page, QStringLiteral("200"));
    const QString shown = h.alerts.shown().back().text;
    EXPECT_TRUE(page->gpcodeText->text().isEmpty());
    // The broker's list of the day's orders now holds it.
    ParseRecv orders;
    const auto text = book.answer("10000001", 1100, {});
    ASSERT_TRUE(text);
    ParseRecvParser(h.hub->packetKey()).parseText(orders, *text);
    ASSERT_TRUE(orders.bsucflag);
    ASSERT_EQ(orders.nrownum, 1);
    EXPECT_EQ(orders.getFieldData(0, 140), "600000");
    // The broker's own text (field 149) names the contract number.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("委托已提交"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromStdString(orders.getFieldData(0, 146)))) << shown.toStdString();
}

TEST_F(OrderEntryLoopbackTest, ThePriceStepperMovesCoarselyQuotedCodesAndTheOrderGoesThrough) {
    // Funds of the demo market quoted in whole yuan and in tenths.
    for (const std::string code : {"159990", "510990"}) {
        SCOPED_TRACE(code);
        auto page = makePage(WtOrderKinds::kBuy);
        answerTradeRequests();
        type(*page, code);
        ASSERT_TRUE(h.runQuotesUntil([&] {
            answerTradeRequests();
            return !page->gppriceText->text().isEmpty() && !page->maxbuysellLabel->text().isEmpty();
        }));
        const auto* security = market->find(page->m_setcode, code);
        ASSERT_NE(security, nullptr);
        ASSERT_EQ(page->m_xsflag, security->decimals);
        const double tick = std::pow(10.0, -security->decimals);
        const double filled = page->gppriceText->text().toDouble();
        const auto shown = [&](double price) { return QString::number(price, 'f', security->decimals); };
        page->priceStepper->stepUp();
        EXPECT_EQ(page->gppriceText->text(), shown(filled + tick));
        page->priceStepper->stepDown();
        page->priceStepper->stepDown();
        EXPECT_EQ(page->gppriceText->text(), shown(filled - tick));
        page->priceStepper->stepUp();
        EXPECT_EQ(page->gppriceText->text(), shown(filled));

        placeOrder(*page, QStringLiteral("100"));
        EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托已提交")))
            << h.alerts.shown().back().text.toStdString();
    }
}

// After 510050, each code of the demo market goes out under its own market's holder and the
// broker takes it; a Shenzhen B share, for which the account has no holder, is refused by the
// page and nothing goes out. A holder of another market is not offered for the code.
TEST_F(OrderEntryLoopbackTest, EachCodesOrderGoesOutUnderItsOwnMarketsHolder) {
    struct Case {
        const char* code;
        const char* holder;  // empty: none of its market
    };
    for (const Case& c : {Case{"159901", "0012345678"}, Case{"000001", "0012345678"}, Case{"300001", "0012345678"},
                          Case{"600000", "A123456789"}, Case{"510050", "A123456789"}, Case{"200011", ""}}) {
        SCOPED_TRACE(c.code);
        auto page = makePage(WtOrderKinds::kBuy);
        answerTradeRequests();
        for (const std::string code : {"510050", c.code}) {
            type(*page, code);
            ASSERT_TRUE(h.runQuotesUntil([&] {
                answerTradeRequests();
                return page->m_strzqdm == code && !page->gppriceText->text().isEmpty() &&
                    !page->maxbuysellLabel->text().isEmpty();
            }));
        }
        EXPECT_EQ(h.hub->inputSave.gddm, c.holder);
        if (*c.holder == '\0') {
            EXPECT_EQ(ETradeWTView::comboTitle(page->gddmCombobox), "");
            const std::size_t before = h.requests().size();
            page->gpnumText->setText("100");
            page->doneButtonClick();
            EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("请选择对应的股东!"));
            EXPECT_EQ(h.requests().size(), before);
            continue;
        }
        placeOrder(*page, QStringLiteral("100"));
        EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托已提交")))
            << h.alerts.shown().back().text.toStdString();
    }
    ParseRecv orders;
    ParseRecvParser(h.hub->packetKey()).parseText(orders, *book.answer("10000001", 1102, {}));
    ASSERT_EQ(orders.nrownum, 5);
    for (std::int32_t row = 0; row < orders.nrownum; ++row)
        EXPECT_EQ(orders.getFieldData(row, 123),
                  orders.getFieldData(row, 140)[0] == '5' || orders.getFieldData(row, 140)[0] == '6' ? "A123456789"
                                                                                                     : "0012345678");

    // The Shanghai holder (the second) chosen by hand for the Shenzhen fund.
    auto page = makePage(WtOrderKinds::kBuy);
    answerTradeRequests();
    type(*page, "159901");
    ASSERT_TRUE(h.runQuotesUntil([&] {
        answerTradeRequests();
        return !page->gppriceText->text().isEmpty() && !page->maxbuysellLabel->text().isEmpty();
    }));
    // The list offers the Shenzhen holder only, so the Shanghai one cannot be picked for it.
    ASSERT_EQ(page->numberOfItemsInComboBox(page->gddmCombobox), 1);
    EXPECT_EQ(page->objectValueForItemAtIndex(page->gddmCombobox, 0), "深A 0012345678");
    page->comboBoxSelectionDidChange(page->gddmCombobox, 1);
    ASSERT_EQ(h.hub->inputSave.gddm, "0012345678");
    page->comboBoxSelectionDidChange(page->gddmCombobox, 0);
    placeOrder(*page, QStringLiteral("100"));
    EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托已提交")))
        << h.alerts.shown().back().text.toStdString();
}

// 000010 is a Shenzhen share and, in Shanghai, the code of 上证180. Typed, or handed to the
// pane from the share's own page with its market, the page takes the share, under the
// Shenzhen holder, and the buy reaches the broker.
TEST_F(OrderEntryLoopbackTest, AShareWhoseCodeAnIndexHasIsOrderedInItsOwnMarket) {
    const auto* share = market->find(0, "000010");
    ASSERT_NE(share, nullptr);
    ASSERT_NE(market->find(1, "000010"), nullptr);
    ASSERT_TRUE(market->find(1, "000010")->isIndex());
    std::unique_ptr<ETradeMainView> pane;
    for (const bool fromItsPage : {false, true}) {
        SCOPED_TRACE(fromItsPage ? "from its own page" : "typed");
        std::unique_ptr<ETradeWTView> typedPage;
        ETradeWTView* page = nullptr;
        if (fromItsPage) {
            ETradeMainView& p = programPane(h, opener, pane);
            h.hub->tradeType = WtOrderKinds::kBuy;
            p.dealSelect(6101, WtOrderKinds::kBuy);
            p.dealTradeProcess("000010", 0, 6101, WtOrderKinds::kBuy, -1, std::string());
            page = dynamic_cast<ETradeWTView*>(p.bodyView()->wtView());
            ASSERT_NE(page, nullptr);
        } else {
            typedPage = makePage(WtOrderKinds::kBuy);
            page = typedPage.get();
            answerTradeRequests();
            type(*page, "000010");
        }
        const std::size_t alerts = h.alerts.shown().size();
        ASSERT_TRUE(h.runQuotesUntil([&] {
            answerTradeRequests();
            return h.alerts.shown().size() > alerts ||
                (!page->gppriceText->text().isEmpty() && !page->maxbuysellLabel->text().isEmpty());
        }));
        ASSERT_EQ(h.alerts.shown().size(), alerts) << h.alerts.shown().back().text.toStdString();
        EXPECT_EQ(page->gpnameLabel->text().toStdString(), share->name);
        EXPECT_EQ(page->m_setcode, 0);
        EXPECT_NE(ETradeWTView::comboTitle(page->gddmCombobox).find("0012345678"), std::string::npos);
        EXPECT_EQ(h.hub->inputSave.gddm, "0012345678");
        page->gppriceText->setText(priceOf("000010", 1.0));
        placeOrder(*page, QStringLiteral("100"));
        EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托已提交")))
            << h.alerts.shown().back().text.toStdString();
    }
    ParseRecv orders;
    ParseRecvParser(h.hub->packetKey()).parseText(orders, *book.answer("10000001", 1102, {}));
    ASSERT_EQ(orders.nrownum, 2);
    for (std::int32_t row = 0; row < orders.nrownum; ++row) {
        EXPECT_EQ(orders.getFieldData(row, 140), "000010");
        EXPECT_EQ(orders.getFieldData(row, 123), "0012345678");
    }
}

// The broker's maximum follows every change of price: the stepper either way, a price typed
// and left, one picked from the book; each is the funds over the new price, in lots.
TEST_F(OrderEntryLoopbackTest, TheMaximumFollowsEveryChangeOfPrice) {
    auto page = makePage(WtOrderKinds::kBuy);
    answerTradeRequests();
    type(*page, "510050");
    ASSERT_TRUE(h.runQuotesUntil([&] {
        answerTradeRequests();
        return !page->gppriceText->text().isEmpty() && !page->maxbuysellLabel->text().isEmpty() &&
            page->pkShowArray.size() == 10;
    }));
    const auto check = [&](const char* way) {
        answerTradeRequests();
        const double price = page->gppriceText->text().toDouble();
        EXPECT_EQ(text(page->maxbuysellLabel), std::to_string(static_cast<std::int64_t>(100000 / price) / 100 * 100))
            << way << " at " << page->priceText();
    };
    check("filled in");
    page->priceStepper->stepDown();
    check("stepped down");
    page->priceStepper->stepUp();
    page->priceStepper->stepUp();
    check("stepped up twice");
    page->gppriceText->setText(QString::number(page->gppriceText->text().toDouble() - 0.004, 'f', 3));
    page->controlTextDidEndEditing(page->gppriceText);
    check("typed and left");
    page->singleClick(5);
    check("picked from the book");
}

// A market-price buy chosen on the page: its maximum is in shares, the funds at the limit up
// in lots, and the order goes through and fills at the asks the page's book shows, best
// first, over at most five levels.
TEST_F(OrderEntryLoopbackTest, AMarketPriceBuyFillsAtTheAsksThePageShows) {
    auto page = makePage(WtOrderKinds::kBuy);
    answerTradeRequests();
    type(*page, "600000");
    ASSERT_TRUE(h.runQuotesUntil([&] {
        answerTradeRequests();
        return !page->maxbuysellLabel->text().isEmpty() && page->pkShowArray.size() == 10;
    }));
    page->comboBoxSelectionDidChange(page->bjfsCombobox, 1);
    ASSERT_EQ(ETradeWTView::comboTitle(page->bjfsCombobox), "五档即成剩撤");
    const float limitUp = demomarket::DemoMarket::book(*market->find(1, "600000")).limitUp;
    const std::int64_t most = static_cast<std::int64_t>(100000 / static_cast<double>(limitUp)) / 100 * 100;
    ASSERT_GT(most, 100);
    EXPECT_TRUE(h.runQuotesUntil([&] {
        answerTradeRequests();
        return text(page->maxbuysellLabel) == std::to_string(most);
    })) << text(page->maxbuysellLabel);
    placeOrder(*page, QString::number(most));
    EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托已提交")))
        << h.alerts.shown().back().text.toStdString();
    ParseRecv fills;
    ParseRecvParser(h.hub->packetKey()).parseText(fills, *book.answer("10000001", 1108, {}));
    ASSERT_TRUE(fills.bsucflag);
    ASSERT_GE(fills.nrownum, 1);
    ASSERT_LE(fills.nrownum, 5);
    std::int64_t filled = 0;
    for (std::int32_t row = 0; row < fills.nrownum; ++row) {
        // The page lists the asks from the fifth down to the best.
        const ETradeWTView::PankouRow& ask = page->pkShowArray[static_cast<std::size_t>(4 - row)];
        EXPECT_EQ(fills.getFieldData(row, 155), ask.price) << "level " << row + 1;
        const std::int64_t quantity = std::stoll(fills.getFieldData(row, 152));
        if (row + 1 < fills.nrownum) {
            EXPECT_EQ(std::to_string(quantity / 100), ask.vol) << "level " << row + 1;
        }
        filled += quantity;
    }
    EXPECT_EQ(filled, most);
}

TEST_F(OrderEntryLoopbackTest, AStarBoardOrderReachesTheBrokerUnderItsOwnFunction) {
    struct Case {
        const char* name;
        int way;  // index of a market-order kind, -1 for the limit order
        std::string price;
    };
    for (const Case& c : std::vector<Case>{{"limit", -1, priceOf("688001", 1.0).toStdString()},
                                           {"market with protection", 1, priceOf("688001", 1.01).toStdString()}}) {
        SCOPED_TRACE(c.name);
        auto page = makePage(WtOrderKinds::kBuy);
        answerTradeRequests();
        type(*page, "688001");
        page->OnUpdateSetCode(1);
        answerTradeRequests();
        if (c.way >= 0) page->comboBoxSelectionDidChange(page->bjfsCombobox, c.way);
        page->gppriceText->setText(QString::fromStdString(c.price));
        page->gpnumText->setText("200");
        const std::size_t before = h.requests().size();
        page->handleResult(true, 0);
        const auto all = h.requests();
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back().reqIndex, 132);
        EXPECT_EQ(all.back().function(), 1384);
        answerTradeRequests();
        EXPECT_FALSE(page->m_bbusy);
        EXPECT_TRUE(h.alerts.shown().back().text.startsWith(QStringLiteral("委托已提交")))
            << h.alerts.shown().back().text.toStdString();
    }
}

}  // namespace
}  // namespace tradeviewstest
