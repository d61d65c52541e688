/*
 * Checks how an order page finds out the largest quantity that can be traded: which request it
 * sends, which changes make it ask again, and what each kind of answer does to the label. A test
 * builds a page, sets its code, market and price, triggers a query directly or through the
 * controls, then feeds in a made-up answer and reads the label, the alerts and the requests sent.
 * The later tests cover what uses that figure or fills it another way: the order confirmation, the
 * steppers, the button that takes the whole maximum, and rows handed over from another list. The
 * harness keeps its requests and alerts for the whole test, so checks on a reused harness compare
 * counts taken before and after a step.
 */
#include "OrderEntryFixture.h"

#include "tradeviews/WtOrderKinds.h"
#include "tradeviews/WtStepper.h"

#include <QTest>
#include <functional>
#include <optional>
#include <string>

namespace tradeviewstest {
namespace {

class OrderEntryMaxQtyTest : public OrderEntryFixture {
protected:
    // A page with a code whose market is known, the quote road's answers not yet in.
    std::unique_ptr<ETradeWTView> withCode(std::int32_t type, const std::string& code, std::int32_t market,
                                           const std::string& price = "") {
        auto page = makePage(type);
        // The call is qualified because the parameter type hides the fixture's function of the
        // same name.
        OrderEntryFixture::type(*page, code);
        page->OnUpdateSetCode(market);
        // The price goes in last and as plain text. Setting the text sends no maximum query by
        // itself, so the first query() after withCode still finds one to send; the tests that
        // count requests rely on this.
        page->gppriceText->setText(QString::fromStdString(price));
        return page;
    }
    // The maximum-quantity requests one query sends: (index, request).
    std::vector<SentRequest> query(ETradeWTView& page) {
        // The harness's list only grows within a test, so the new requests are those past the old
        // count. Both iterators below come from the one local copy, all; taking them from two
        // separate calls to h.requests() could mix two containers.
        const std::size_t before = h.requests().size();
        page.OnGpMaxBuySell();
        const auto all = h.requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

// One row for each combination of account, order kind, code and price that decides the request. An
// ordinary sell asks with request 6, while a STAR sell and the credit kinds ask with request 5 and
// tell their purpose by the flag in F130. A collateral transfer has its own request, 112.
TEST_F(OrderEntryMaxQtyTest, ChoosesTheRequestByAccountKindAndCode) {
    struct Case {
        const char* name;
        bool credit;
        std::int32_t type;
        std::string code;
        std::int32_t market;
        std::string price;
        const char* way;  // a market-order kind, or none
        std::int16_t request;  // 0: none
        std::string flag, sentPrice;
    };
    // Price rules to note: a plain buy without a price asks nothing, yet the market-price buy of
    // 000001 without one still asks and sends 1.000. A STAR buy at market is held back until a
    // price is there, then sends that price, 50.00. The repo code 204001 on the sell page carries
    // flag 0, the same as an ordinary buy. Flag and price stay blank in the rows for request 6
    // because they are not compared there.
    const std::vector<Case> cases = {
        {"buy", false, 0, "600000", 1, "10.00", nullptr, 5, "0", "10.00"},
        {"buy without price", false, 0, "600000", 1, "", nullptr, 0, "", ""},
        {"buy at market", false, 0, "000001", 0, "", "对方最优价格", 5, "67", "1.000"},
        {"STAR buy at market needs a price", false, 0, "688001", 1, "", "对方最优价格", 0, "", ""},
        {"STAR buy at market", false, 0, "688001", 1, "50.00", "对方最优价格", 5, "67", "50.00"},
        {"sell", false, 1, "600000", 1, "10.00", nullptr, 6, "", ""},
        {"STAR sell", false, 1, "688001", 1, "50.00", nullptr, 5, "1", "50.00"},
        {"credit sell", true, 1, "600000", 1, "10.00", nullptr, 5, "16", "10.00"},
        {"credit buy", true, 0, "600000", 1, "10.00", nullptr, 5, "15", "10.00"},
        {"margin buy", true, 2, "600000", 1, "10.00", nullptr, 5, "69", "10.00"},
        {"short sell", true, 3, "600000", 1, "10.00", nullptr, 5, "70", "10.00"},
        {"return securities", true, 23, "600000", 1, "", nullptr, 5, "73", ""},
        {"collateral transfer", false, 8, "600000", 1, "", nullptr, 112, "74", ""},
        {"repo on the sell page", false, 1, "204001", 1, "2.500", nullptr, 5, "0", "2.500"},
        {"after hours, not STAR", false, 27, "600000", 1, "10.00", nullptr, 0, "", ""},
        {"subscription", false, 24, "600000", 1, "10.00", nullptr, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every row, since the harness is shared: otherwise the credit rows would leave
        // their setting to the ordinary rows that follow. It comes before the page is built.
        h.setCredit(c.credit);
        auto page = withCode(c.type, c.code, c.market, c.price);
        if (c.way) {
            // The title and the flag are set by hand together, without going through the list's
            // selection handler. The flag is what tells a market order from a limit order that
            // merely has a title in the box, and F166 is expected to be 1 for these rows.
            ETradeWTView::setComboTitle(page->bjfsCombobox, c.way);
            page->m_bsjwtflag = true;
        }
        const auto requests = query(*page);
        if (c.request == 0) {
            // Stricter than the absence of request 5: no request of any index may go out. The
            // continue keeps the code below from indexing an empty list.
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].reqIndex, c.request);
        EXPECT_EQ(requests[0].objIndex, page->tradeindex);
        // F949 is the price as sent and F166 the market-order mark. They are compared for request
        // 5 only; for 112 just the flag is checked, and for 6 just the index and the page it
        // belongs to.
        if (c.request == 5) {
            EXPECT_EQ(requests[0].field("F130"), c.flag);
            EXPECT_EQ(requests[0].field("F949"), c.sentPrice);
            EXPECT_EQ(requests[0].field("F166"), c.way ? "1" : "0");
        }
        if (c.request == 112) {
            EXPECT_EQ(requests[0].field("F130"), c.flag);
        }
    }
}

// A query is dropped when it matches the one before it. What counts as a match differs by side:
// price and funds both matter on a buy page, while a change of funds makes no new query on a sell
// page.
TEST_F(OrderEntryMaxQtyTest, AnIdenticalQueryIsNotSentTwice) {
    auto page = withCode(WtOrderKinds::kBuy, "600000", 1, "10.00");
    EXPECT_EQ(query(*page).size(), 1u);
    EXPECT_TRUE(query(*page).empty());
    page->gppriceText->setText("10.01");
    EXPECT_EQ(query(*page).size(), 1u);
    page->gppriceText->setText("10.00");
    // Going back to 10.00 asks again although 10.00 was asked earlier: the comparison is with the
    // last query, here the one at 10.01, not with the full history. Otherwise the label could keep
    // the figure for 10.01.
    EXPECT_EQ(query(*page).size(), 1u);
    // On the buy road other funds make it a new query.
    page->moneynumText->setText("100.00");
    EXPECT_EQ(query(*page).size(), 1u);

    auto sell = withCode(WtOrderKinds::kSell, "600000", 1, "10.00");
    EXPECT_EQ(query(*sell).size(), 1u);
    // The same change of funds that made a new query on the buy page above must be ignored here.
    sell->moneynumText->setText("100.00");
    EXPECT_TRUE(query(*sell).empty());
}

// The maximum is asked with the funds the page shows, to the cent: 115399.30 shown is
// 115399.30 sent, never the 115399.297 a float would make of it.
TEST_F(OrderEntryMaxQtyTest, TheFundsShownAreSentToTheCent) {
    // The values are picked to break a float. 16777217 is the first whole number a float cannot
    // hold, and near 12345678 neighbouring floats are 1 apart, so the cents would be lost. The row
    // 1000 shows that two decimals are sent even when the label has none.
    const std::pair<const char*, const char*> cases[] = {
        {"115399.30", "115399.30"}, {"12345678.91", "12345678.91"}, {"0.01", "0.01"},
        {"1000", "1000.00"},        {"16777217.05", "16777217.05"},
    };
    for (const auto& [shown, sentFunds] : cases) {
        SCOPED_TRACE(shown);
        auto page = withCode(WtOrderKinds::kBuy, "600000", 1, "10.00");
        page->moneynumText->setText(shown);
        const auto requests = query(*page);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].field("F301"), sentFunds);
    }
}

// A price emptied and typed again asks for the maximum again: an order below the maximum
// is then confirmed without the over-the-maximum warning.
TEST_F(OrderEntryMaxQtyTest, APriceTypedAgainAsksForTheMaximumAgain) {
    auto page = withCode(WtOrderKinds::kBuy, "600000", 1, "10.00");
    ASSERT_EQ(query(*page).size(), 1u);
    // Field 201 carries the maximum in these answers.
    answer(*page, 5, answerTable({201}, {{"1200"}}));
    page->gppriceText->clear();
    // An empty price sends nothing but still has an effect: it clears the label and forgets the
    // last query. That is why the same 10.00 is asked again below, where the rule against
    // identical queries would otherwise block it and leave the label blank.
    EXPECT_TRUE(query(*page).empty());
    EXPECT_EQ(text(page->maxbuysellLabel), "");
    page->gppriceText->setText("10.00");
    ASSERT_EQ(query(*page).size(), 1u);
    answer(*page, 5, answerTable({201}, {{"1200"}}));
    EXPECT_EQ(text(page->maxbuysellLabel), "1200");
    page->gpnumText->setText("12");
    // The confirmation is answered with Cancel; the test needs only its text.
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    page->doneButtonClick();
    ASSERT_FALSE(h.alerts.shown().empty());
    const std::string shown = h.alerts.shown().back().text.toStdString();
    // The quantity 12 is far below 1200, so the warning may appear only if the maximum was
    // misread, for instance as nothing. The second check makes sure the alert read is really the
    // one for this order.
    EXPECT_EQ(shown.find("大于最大可买"), std::string::npos) << shown;
    EXPECT_NE(shown.find("委托数量:   12股"), std::string::npos) << shown;
}

// The maximum asked at a price goes with the price: emptied as the trader empties it, without
// leaving the field, the price leaves no figure beside it, nor does the answer asked at the
// old price that comes in after.
TEST_F(OrderEntryMaxQtyTest, AnEmptiedPriceTakesItsMaximumWithIt) {
    for (const bool answeredFirst : {true, false}) {
        SCOPED_TRACE(answeredFirst ? "answered, then emptied" : "emptied, then answered");
        // At 0.001 the maximum is huge, 100000000, so a figure left beside an empty price would be
        // badly misleading.
        auto page = withCode(WtOrderKinds::kBuy, "600000", 1, "0.001");
        ASSERT_EQ(query(*page).size(), 1u);
        if (answeredFirst) {
            answer(*page, 5, answerTable({201}, {{"100000000"}}));
            ASSERT_EQ(text(page->maxbuysellLabel), "100000000");
        }
        // A real key press, unlike the setText and clear used elsewhere, and no end of editing is
        // signalled: the label has to be emptied by the edit itself.
        page->gppriceText->selectAll();
        QTest::keyClick(page->gppriceText, Qt::Key_Backspace);
        ASSERT_TRUE(page->gppriceText->text().isEmpty());
        // This answer belongs to the query at 0.001, which no longer matches the field, so it must
        // be dropped rather than shown.
        if (!answeredFirst) answer(*page, 5, answerTable({201}, {{"100000000"}}));
        EXPECT_EQ(text(page->maxbuysellLabel), "");
        // The next price asks again.
        page->gppriceText->setText("10.00");
        EXPECT_EQ(query(*page).size(), 1u);
    }
}

// A price typed over the filled one and the order button clicked: the confirmation checks
// the quantity against the maximum at the price that goes out, asked for at the click when
// the field was not left, and waited for when its answer is on its way. The two prices'
// maxima differ both ways: each quantity is over the one maximum and under the other. A
// maximum without its answer in time is not read: the confirmation says so, and claims no
// quantity over it.
TEST_F(OrderEntryMaxQtyTest, TheConfirmationChecksTheMaximumAtThePriceSent) {
    struct Case {
        const char* name;
        const char* filled;  // the price the maximum was answered for
        const char* filledMax;
        bool left;  // the price field was left before the click
        std::optional<std::string> typedMax;  // the maximum at the typed 0.520; none: no answer in time
        const char* quantity;
        bool warned;
        bool notRead;  // the confirmation says the maximum could not be read
    };
    // The maxima are 100000.00 of funds over the price, cut down to lots of 100: 200000 at 0.500,
    // 166600 at 0.600 and 192300 at 0.520. So 199700 fits the old 200000 but exceeds 192300, and
    // 180000 exceeds the old 166600 but fits 192300. A check against the wrong maximum gives the
    // wrong result in both directions.
    const Case cases[] = {
        {"clicked at once, over the new maximum", "0.500", "200000", false, "192300", "199700", true, false},
        {"clicked at once, under the new maximum", "0.600", "166600", false, "192300", "180000", false, false},
        {"left, its answer on the way", "0.500", "200000", true, "192300", "199700", true, false},
        {"no answer in time", "0.500", "200000", false, std::nullopt, "199700", false, true},
        {"no answer in time, a small order", "0.500", "200000", false, std::nullopt, "200", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = withCode(WtOrderKinds::kBuy, "510050", 1, c.filled);
        page->moneynumText->setText("100000.00");
        ASSERT_EQ(query(*page).size(), 1u);
        // The old price's maximum is answered and on the label before the price changes, so a page
        // that read the label at the click would use this figure.
        answer(*page, 5, answerTable({201}, {{c.filledMax}}));
        ASSERT_EQ(text(page->maxbuysellLabel), c.filledMax);
        const std::size_t queriesBefore = sent(5).size();

        page->gppriceText->setText("0.520");
        // When the field is left, the query goes out here and the click must wait for it instead
        // of sending a second one. When it is not left, the click itself sends the query. The
        // count below is one in either case.
        if (c.left) page->controlTextDidEndEditing(page->gppriceText);
        page->gpnumText->setText(QString::fromUtf8(c.quantity));
        const std::size_t alertsBefore = h.alerts.shown().size();
        h.alerts.script(platform::ui::AlertAnswer::Cancel);
        page->doneButtonClick();
        // One query at the typed price, and no confirmation before its answer.
        ASSERT_EQ(sent(5).size(), queriesBefore + 1);
        EXPECT_EQ(sent(5).back().field("F949"), "0.520");
        EXPECT_EQ(h.alerts.shown().size(), alertsBefore);
        EXPECT_TRUE(page->m_bbusy);
        // A second click while it waits asks nothing more.
        page->doneButtonClick();
        EXPECT_EQ(sent(5).size(), queriesBefore + 1);

        // A timeout also ends the wait: the confirmation appears at once, with the note that the
        // maximum was not read in place of a comparison.
        answer(*page, 5, c.typedMax ? answerTable({201}, {{*c.typedMax}}) : timeOutAnswer());
        ASSERT_EQ(h.alerts.shown().size(), alertsBefore + 1);
        const std::string shown = h.alerts.shown().back().text.toStdString();
        EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("交易确认"));
        // Both texts are compared as present or absent, so a row fails as much for a warning too
        // many as for one missing.
        EXPECT_EQ(shown.find("买入数量大于最大可买") != std::string::npos, c.warned) << shown;
        EXPECT_EQ(shown.find("最大可买数量未能读取,\r\n交易可能不会成功!") != std::string::npos, c.notRead) << shown;
        EXPECT_NE(shown.find("委托价格:   0.520"), std::string::npos) << shown;
        // After a timeout the label is blank; the figure for the old price must not stay beside
        // 0.520.
        EXPECT_EQ(text(page->maxbuysellLabel), c.typedMax.value_or(""));
        EXPECT_FALSE(page->m_bbusy);
    }
}

// A maximum slow to come (a server that stopped answering) holds the order for a moment
// only: the confirmation comes then and says that the maximum was not read; the maximum's
// answer, come after all, only fills the label.
TEST_F(OrderEntryMaxQtyTest, AMaximumSlowToComeHoldsTheOrderAMomentOnly) {
    auto page = withCode(WtOrderKinds::kBuy, "510050", 1, "0.500");
    page->moneynumText->setText("100000.00");
    ASSERT_EQ(query(*page).size(), 1u);
    answer(*page, 5, answerTable({201}, {{"200000"}}));
    page->gppriceText->setText("0.520");
    page->gpnumText->setText("100");
    const std::size_t alertsBefore = h.alerts.shown().size();
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    page->doneButtonClick();
    ASSERT_EQ(sent(5).back().field("F949"), "0.520");
    EXPECT_TRUE(page->m_bbusy);
    // The wait is tested at its edge: one millisecond before kMaximumWait there is still no
    // confirmation, and on the last millisecond it appears. No answer has been fed in, so the
    // timer alone brings it.
    h.advance(ETradeWTView::kMaximumWait - std::chrono::milliseconds(1));
    EXPECT_EQ(h.alerts.shown().size(), alertsBefore);
    h.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(h.alerts.shown().size(), alertsBefore + 1);
    const std::string shown = h.alerts.shown().back().text.toStdString();
    EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("交易确认"));
    EXPECT_NE(shown.find("最大可买数量未能读取,\r\n交易可能不会成功!"), std::string::npos) << shown;
    EXPECT_NE(shown.find("委托价格:   0.520"), std::string::npos) << shown;
    EXPECT_FALSE(page->m_bbusy);

    // The price is still the 0.520 this answer was asked for, so it fills the label, unlike an
    // answer for a price since emptied. The alert count shows that the order, already confirmed
    // once, is not put to the trader again.
    answer(*page, 5, answerTable({201}, {{"192300"}}));
    EXPECT_EQ(text(page->maxbuysellLabel), "192300");
    EXPECT_EQ(h.alerts.shown().size(), alertsBefore + 1);
}

// An order waiting for its maximum goes with its form: emptied meanwhile, nothing is asked.
TEST_F(OrderEntryMaxQtyTest, AnOrderWaitingForItsMaximumGoesWithItsForm) {
    auto page = withCode(WtOrderKinds::kBuy, "510050", 1, "0.520");
    page->gpnumText->setText("100");
    page->doneButtonClick();
    ASSERT_TRUE(page->m_bbusy);
    // Clearing the form drops the waiting order and frees the busy flag at once, without waiting
    // for the answer or the timer. If the order survived, the answer below would open a
    // confirmation for a form that is now empty.
    page->cleanscreen();
    EXPECT_FALSE(page->m_bbusy);
    answer(*page, 5, answerTable({201}, {{"192300"}}));
    EXPECT_TRUE(h.alerts.shown().empty());
}

// Leaving the price field asks for the maximum when the price matters to it. An ordinary sell of
// 600000 does not ask; sells of STAR and ChiNext codes do, as does a buy.
TEST_F(OrderEntryMaxQtyTest, EndingAPriceEditQueriesOnTheBuySideOrForStarAndChiNext) {
    struct Case {
        std::int32_t type;
        std::string code;
        std::int32_t market;
        bool cyb;
        bool queried;
    };
    for (const Case& c : std::vector<Case>{{WtOrderKinds::kBuy, "600000", 1, false, true},
                                           {WtOrderKinds::kSell, "600000", 1, false, false},
                                           {WtOrderKinds::kSell, "688001", 1, false, true},
                                           {WtOrderKinds::kSell, "300001", 0, true, true}}) {
        auto page = withCode(c.type, c.code, c.market, "10.00");
        // The ChiNext mark is set by hand, after the code is in place and before the edit ends,
        // since the end of editing is where it is read.
        page->bcybflag = c.cyb;
        const std::size_t before = h.requests().size();
        page->controlTextDidEndEditing(page->gppriceText);
        EXPECT_EQ(h.requests().size() > before, c.queried) << c.code << " " << c.type;
    }
}

// Every change of price asks for the maximum at the new price and shows its answer: a price
// typed and left (Tab), a step of the stepper either way, a click on a price of the book.
TEST_F(OrderEntryMaxQtyTest, EveryChangeOfPriceAsksForTheMaximumAtIt) {
    auto page = withCode(WtOrderKinds::kBuy, "510050", 1, "0.516");
    // Three decimals make one stepper tick 0.001, which the first two cases rely on.
    page->m_xsflag = 3;
    ASSERT_EQ(query(*page).size(), 1u);
    answer(*page, 5, answerTable({201}, {{"193700"}}));
    // Rows run from the fifth ask down to the best, then the first bid, so row 4 is the best ask
    // at 0.517, the one clicked below.
    page->pkShowArray = {{"卖五", "0.521", "10"}, {"卖四", "0.520", "10"}, {"卖三", "0.519", "10"},
                         {"卖二", "0.518", "10"}, {"卖一", "0.517", "10"}, {"买一", "0.516", "10"}};
    struct Case {
        const char* way;
        std::function<void(ETradeWTView&)> change;
        const char* price;
        const char* most;
    };
    // The cases run in order on one page, each starting from the price the last one left: 0.516,
    // 0.515, 0.516, 0.510, 0.517. The figures are 100000 over the price in lots of 100; for 0.515
    // that is 194174, so 194100. Reordering the rows would change the prices the stepper reaches.
    const std::vector<Case> cases = {
        {"stepped down", [](ETradeWTView& p) { p.priceStepper->stepDown(); }, "0.515", "194100"},
        {"stepped up", [](ETradeWTView& p) { p.priceStepper->stepUp(); }, "0.516", "193700"},
        {"typed and left",
         [](ETradeWTView& p) {
             p.gppriceText->setText("0.510");
             p.controlTextDidEndEditing(p.gppriceText);
         },
         "0.510", "196000"},
        {"picked from the book", [](ETradeWTView& p) { p.singleClick(4); }, "0.517", "193400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        const std::size_t before = sent(5).size();
        c.change(*page);
        EXPECT_EQ(page->priceText(), c.price);
        ASSERT_EQ(sent(5).size(), before + 1);
        EXPECT_EQ(sent(5).back().field("F949"), c.price);
        // Answering each query before the next change ties every figure to its own price.
        answer(*page, 5, answerTable({201}, {{c.most}}));
        EXPECT_EQ(text(page->maxbuysellLabel), c.most);
    }
}

// A timeout and a refusal are treated differently. A timeout says nothing about the maximum, so
// the 1200 shown stays; a failed answer clears it.
TEST_F(OrderEntryMaxQtyTest, AnswersSetTheMaximum) {
    auto page = withCode(WtOrderKinds::kBuy, "600000", 1, "10.00");
    answer(*page, 5, answerTable({201}, {{"1200"}}));
    EXPECT_EQ(text(page->maxbuysellLabel), "1200");
    answer(*page, 5, timeOutAnswer());
    EXPECT_EQ(text(page->maxbuysellLabel), "1200");
    answer(*page, 5, failedAnswer());
    EXPECT_EQ(text(page->maxbuysellLabel), "");
    // Request 112 fills the same label, and its text is shown as received, decimals included.
    answer(*page, 112, answerTable({201}, {{"300.00"}}));
    EXPECT_EQ(text(page->maxbuysellLabel), "300.00");
}

TEST_F(OrderEntryMaxQtyTest, HoldingsSwitchTheAccountAndShowTheSellable) {
    auto& gd = *h.hub->clientinfos->gdinfos;
    // The copy differs from its source in gddm only, giving the account a second holder that suits
    // the same code. Without it the page would have nothing to switch to.
    gd.gddms.push_back(gd.gddms[1]);
    gd.gddms.back().gddm = "A999999999";
    auto page = withCode(WtOrderKinds::kSell, "600000", 1, "10.00");
    ASSERT_EQ(page->m_gdmx->gddm, "A123456789");
    // The row names the code (140), the holder (123) and the quantity (201). The page starts under
    // A123456789, but the shares lie with A999999999, so the page must move to that holder along
    // with the figure; selling under the first would name a holder without these shares.
    answer(*page, 6, answerTable({140, 123, 121, 201}, {{"600000", "A999999999", "10000001", "300"}}));
    EXPECT_EQ(page->m_gdmx->gddm, "A999999999");
    EXPECT_EQ(ETradeWTView::comboTitle(page->gddmCombobox), page->m_gdmx->GetGdDescribe());
    EXPECT_EQ(text(page->maxbuysellLabel), "300");
    ASSERT_TRUE(page->m_pGFCXParsers);

    auto none = withCode(WtOrderKinds::kSell, "600001", 1, "10.00");
    // The answer lists a different code, so nothing of 600001 is held. The label then says 0, a
    // known result, rather than staying blank as if no answer had come.
    answer(*none, 6, answerTable({140, 123, 121, 201}, {{"600000", "A123456789", "10000001", "300"}}));
    EXPECT_EQ(text(none->maxbuysellLabel), "0");
}

// The step and the ceiling of the quantity stepper depend on the unit, the board and the way of
// ordering.
TEST_F(OrderEntryMaxQtyTest, QuantityStepperStepsAndCaps) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::int32_t unit;  // m_ngzdw
        bool kcb, cyb;
        std::int32_t way;
        std::string start, max;
        bool up;
        std::string result;
    };
    // Ordinary stock moves by 100, bonds by 1 in hands or 10 in pieces, the subscription by its
    // unit of 500. Results are held between zero and a ceiling: 50 less 100 gives 0, and after
    // hours 999950 plus 100 would be 1000050 but stops at 1000000. STAR jumps from 0 to 200 and
    // back, as quantities between are below its smallest order. A known maximum is a ceiling too:
    // 500 of 500 stays.
    const std::vector<Case> cases = {
        {"stock", 0, 0, false, false, 0, "100", "", true, "200"},
        {"stock down to zero", 0, 0, false, false, 0, "50", "", false, "0"},
        {"bond in hands", 0, 1, false, false, 0, "10", "", true, "11"},
        {"bond in pieces", 0, 2, false, false, 0, "10", "", true, "20"},
        {"ChiNext limit order", 0, 0, false, true, 0, "300000", "", true, "300000"},
        {"ChiNext after hours", 0, 0, false, true, 10, "999950", "", true, "1000000"},
        {"ChiNext market order", 0, 0, false, true, 1, "150000", "", true, "150000"},
        {"STAR up from zero", 0, 0, true, false, 0, "0", "", true, "200"},
        {"STAR down from the smallest", 0, 0, true, false, 0, "200", "", false, "0"},
        {"capped at the maximum", 0, 0, false, false, 0, "500", "500", true, "500"},
        {"subscription unit", 24, 0, false, false, 0, "1000", "", true, "1500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = makePage(c.type);
        page->m_ngzdw = c.unit;
        page->bkcbflag = c.kcb;
        page->bcybflag = c.cyb;
        page->m_nsjwtfsdm = c.way;
        // These values are the same in every row, so the rows also show who ignores them: the
        // first still steps by 100 although xgsgMSGS is 500.
        page->m_fzdsl = 200;
        page->iVolSpinBuy = 1;
        page->xgsgMSGS = 500;
        page->gpnumText->setText(QString::fromStdString(c.start));
        page->maxbuysellLabel->setText(QString::fromStdString(c.max));
        if (c.up)
            page->numStepper->stepUp();
        else
            page->numStepper->stepDown();
        EXPECT_EQ(page->gpnumText->text().toStdString(), c.result);
        // The stepper's own value moves by one around 50 even when the quantity is held at a
        // limit. A fresh page for each row keeps these moves from adding up.
        EXPECT_FLOAT_EQ(page->numValue, c.up ? 51 : 49);
    }
}

// One tick is the last decimal shown, from 1 at no decimals to 0.001 at three. The text keeps its
// number of decimals across a carry, 9.99 to 10.00, and stepping down stops at zero.
TEST_F(OrderEntryMaxQtyTest, PriceStepperMovesOneTickOfTheCodesPrecision) {
    struct Case {
        std::int32_t decimals;
        const char* before;
        bool up;
        const char* after;
    };
    const Case cases[] = {
        {0, "85", true, "86"},       {0, "85", false, "84"},       {0, "0", false, "0"},
        {1, "36.5", true, "36.6"},   {1, "36.5", false, "36.4"},   {1, "0.0", false, "0.0"},
        {2, "9.99", true, "10.00"},  {2, "10.00", false, "9.99"},  {2, "0.00", false, "0.00"},
        {3, "0.000", true, "0.001"}, {3, "1.000", false, "0.999"}, {3, "0.000", false, "0.000"},
    };
    auto page = makePage(WtOrderKinds::kBuy);
    // One page serves all rows because each sets both the precision and the price before stepping.
    for (const Case& c : cases) {
        page->m_xsflag = c.decimals;
        page->gppriceText->setText(QString::fromLatin1(c.before));
        if (c.up)
            page->priceStepper->stepUp();
        else
            page->priceStepper->stepDown();
        EXPECT_EQ(page->gppriceText->text().toStdString(), c.after) << c.decimals << " " << c.before;
    }
}

// With no maximum known the button leaves the typed 7 alone instead of emptying the field.
// Normalising strips leading zeros, but keeps a single 0 and an empty field as they are.
TEST_F(OrderEntryMaxQtyTest, AllButtonAndNormalisation) {
    auto page = makePage(WtOrderKinds::kBuy);
    page->gpnumText->setText("7");
    page->maxbuysellLabel->setText("");
    page->allnumButton->click();
    EXPECT_EQ(page->gpnumText->text(), "7");
    page->maxbuysellLabel->setText("1200");
    page->allnumButton->click();
    EXPECT_EQ(page->gpnumText->text(), "1200");
    for (const auto& [typed, kept] :
         std::vector<std::pair<QString, QString>>{{"00100", "100"}, {"0", "0"}, {"", ""}, {"12", "12"}}) {
        page->gpnumText->setText(typed);
        page->AutoCheckWtsl();
        EXPECT_EQ(page->gpnumText->text(), kept);
    }
}

TEST_F(OrderEntryMaxQtyTest, HandedOverRowsFillSubscriptionAndCollateral) {
    auto& save = h.hub->saveDate;
    // These are positions in the handed-over row. They have to be set before the page is built,
    // because the page fills itself from the row while it is made.
    save.m_nxgsg_nameindex = 0;
    save.m_nxgsg_sgjgindex = 1;
    save.m_nxgsg_sgxxindex = 2;
    save.m_nxgsg_sgsxindex = 3;
    save.m_nxgsg_msgsindex = 4;
    save.m_nxgsg_zdksindex = 5;
    // The maximum shown is the smaller of entries 3 and 5: 5000 of 10000 and 5000, then 10000 of
    // 10000 and 20000.
    for (const auto& [upper, most, shown] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"10000", "5000", "5000"}, {"10000", "20000", "10000"}}) {
        save.arrayData = std::vector<std::string>{"新股", "12.34", "500", upper, "500", most};
        auto page = makePage(WtOrderKinds::kSubscribe);
        EXPECT_EQ(page->gpnameLabel->text(), "新股");
        EXPECT_EQ(text(page->panels.sgjgLabel), "12.34");
        EXPECT_EQ(page->xgsgMSGS, 500);
        EXPECT_EQ(text(page->maxbuysellLabel), shown);
        // The row is used once and then removed, so the next page does not fill from it. That is
        // why the loop sets it afresh each time.
        EXPECT_FALSE(save.arrayData);
    }
    save.m_nkmslindex = 1;
    save.arrayDataDBPHZ = std::vector<std::string>{"600000", "800"};
    auto page = makePage(WtOrderKinds::kCollateral);
    EXPECT_EQ(text(page->maxbuysellLabel), "800");
    EXPECT_FALSE(save.arrayDataDBPHZ);
}

// With a single ordinary account no list is built and the box stays blank. Once a second is added,
// both are listed with their market in front, and the first becomes the choice.
TEST_F(OrderEntryMaxQtyTest, OrdinaryAccountsForCollateralTransfer) {
    auto page = makePage(WtOrderKinds::kCollateral);
    h.hub->gddmDBPHZ = {{{"zhlb", "0"}, {"gddm", "0099"}, {"xw", "S1"}}};
    page->getDBPHZGDDMData();
    EXPECT_TRUE(page->DBPHZGDDMArray.empty());
    EXPECT_EQ(ETradeWTView::comboTitle(page->panels.PTgddmCombobox), "");
    h.hub->gddmDBPHZ.push_back({{"zhlb", "1"}, {"gddm", "A0099"}, {"xw", "S2"}});
    page->getDBPHZGDDMData();
    EXPECT_EQ(page->DBPHZGDDMArray, (std::vector<std::string>{"深A 0099", "沪A A0099"}));
    // The choice is also stored in the shared save data, holder and xw from the same entry; the
    // two must stay a pair.
    EXPECT_EQ(h.hub->saveDate.DBPHZ_ptgddm, "0099");
    EXPECT_EQ(h.hub->saveDate.DBPHZ_xw, "S1");
    EXPECT_EQ(ETradeWTView::comboTitle(page->panels.PTgddmCombobox), "深A 0099");
    // A Shanghai code takes the ordinary account of its own market.
    type(*page, "600000");
    page->OnUpdateSetCode(1);
    EXPECT_EQ(ETradeWTView::comboTitle(page->panels.PTgddmCombobox), "沪A A0099");
}

// Follows the repayment page from its request to the amount field, then the guarantee ratio on a
// buy page, both under a credit account.
TEST_F(OrderEntryMaxQtyTest, RepaymentFiguresAndGuaranteeRatio) {
    h.setCredit(true);
    auto page = makePage(WtOrderKinds::kCashRepay);
    page->getXJHKData();
    ASSERT_EQ(sent(113).size(), 1u);
    answer(*page, 113, answerTable({301, 201}, {{"5000.00", "1234.56"}}));
    EXPECT_EQ(text(page->panels.kyjeLabel), "5000.00");
    // The button takes 1234.56 from field 201, not the 5000.00 of field 301 shown in the label.
    // The stepper then moves the amount by one cent.
    page->panels.xhkeAllMoneyButton->click();
    EXPECT_EQ(page->panels.xjhkpriceText->text(), "1234.56");
    page->panels.xjhkpriceStepper->stepUp();
    EXPECT_EQ(page->panels.xjhkpriceText->text(), "1234.57");

    auto buy = makePage(WtOrderKinds::kBuy);
    // The ratio is fed in directly, without a request from the test, and its text is shown
    // unchanged after the caption, percent sign included.
    answer(*buy, 155, answerTable({113, 1172}, {{"1", "250.5%"}}));
    EXPECT_EQ(buy->m_wcdbbl->text(), "实时维持担保比例: 250.5%");
}

}  // namespace
}  // namespace tradeviewstest
