/*
 * Drives the page's combo boxes through the calls that count, name and choose their entries, and
 * checks what a choice changes: the quotation way, the account, the transfer direction and the
 * requests sent. A box index is a place in a list filtered for the code's market, so a choice has
 * to be mapped to a way code or to a place among all holders. Tests mostly prepare a page with
 * withCode or makePage and then call comboBoxSelectionDidChange as a user's pick would. Results
 * land on the page and in the shared hub, so both are read back.
 */
#include "OrderEntryFixture.h"

#include "tradeviews/WtComboBox.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtOrderKinds.h"

#include "quote/EGetData.h"

namespace tradeviewstest {
namespace {

class OrderEntryListsTest : public OrderEntryFixture {
protected:
    // Leaves the page with a code typed and its market known, which together decide the ways and
    // holders the boxes list.
    std::unique_ptr<ETradeWTView> withCode(std::int32_t type, const std::string& code, std::int32_t market) {
        auto page = makePage(type);
        // Qualified because the parameter named type hides the fixture's helper.
        OrderEntryFixture::type(*page, code);
        page->OnUpdateSetCode(market);
        return page;
    }
    static std::vector<std::string> items(const ETradeWTView& page, const QComboBox* box) {
        std::vector<std::string> out;
        // A negative count cast to size_t would ask for an enormous reserve, so it is raised to 0
        // first.
        out.reserve(static_cast<std::size_t>(std::max(page.numberOfItemsInComboBox(box), 0)));
        for (int i = 0; i < page.numberOfItemsInComboBox(box); ++i)
            out.push_back(page.objectValueForItemAtIndex(box, i).value_or("<none>"));
        return out;
    }
};

TEST_F(OrderEntryListsTest, EachBoxListsItsEntries) {
    using List = std::vector<std::string>;
    const List shenzhen = {"限价委托",         "对方最优价格", "本方最优价格",
                           "即时成交剩余撤销", "五档即成剩撤", "全额成交或撤销"};
    const List shanghai = {"限价委托", "五档即成剩撤", "五档即成转限价"};
    const List star = {"限价委托", "对方最优价格", "本方最优价格", "五档即成剩撤", "五档即成转限价", "盘后定价委托"};
    struct Case {
        const char* name;
        std::int32_t type;
        std::string code;
        std::int32_t market;
        List ways;
        List holders;
    };
    // The ways depend on market, code and trade type together: 688001 is on market 1 like 600000
    // but has six ways instead of three, and an after-hours buy of it has one.
    const std::vector<Case> cases = {
        {"Shenzhen main board", WtOrderKinds::kBuy, "000001", 0, shenzhen, {"深A 0012345678"}},
        {"Shanghai main board", WtOrderKinds::kBuy, "600000", 1, shanghai, {"沪A A123456789"}},
        {"STAR", WtOrderKinds::kSell, "688001", 1, star, {"沪A A123456789"}},
        {"after hours", WtOrderKinds::kAfterHoursBuy, "688001", 1, {"盘后定价委托"}, {"沪A A123456789"}},
        {"other market", WtOrderKinds::kBuy, "000001", 2, {}, {"深A 0012345678"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = withCode(c.type, c.code, c.market);
        // Set on the page once more, so that neither the Shenzhen nor the Shanghai list applies
        // and the box has no ways.
        if (c.market == 2) page->m_setcode = 2;
        EXPECT_EQ(items(*page, page->bjfsCombobox), c.ways);
        // The holders of the code's market only.
        EXPECT_EQ(items(*page, page->gddmCombobox), c.holders);
        EXPECT_EQ(items(*page, page->panels.HZFXCombobox), (List{"划入信用账户", "划出信用账户"}));
        EXPECT_EQ(items(*page, page->panels.BZCombobox), List{"人民币"});
        EXPECT_TRUE(items(*page, page->panels.PTgddmCombobox).empty());
    }
    // Without a code every holder is offered.
    auto page = makePage(WtOrderKinds::kBuy);
    EXPECT_EQ(items(*page, page->gddmCombobox), (List{"深A 0012345678", "沪A A123456789"}));
    // Two holders take the places 0 and 1, so 2 is just past the end. It and -1 give no value
    // rather than the nearest entry.
    EXPECT_FALSE(page->objectValueForItemAtIndex(page->gddmCombobox, 2));
    EXPECT_FALSE(page->objectValueForItemAtIndex(page->gddmCombobox, -1));
    // A box that is not one of the page's counts as empty.
    QComboBox stranger;
    EXPECT_EQ(page->numberOfItemsInComboBox(&stranger), 0);
    EXPECT_FALSE(page->objectValueForItemAtIndex(&stranger, 0));
}

TEST_F(OrderEntryListsTest, OpeningTheListFillsItAndKeepsTheTitle) {
    auto page = withCode(WtOrderKinds::kBuy, "000001", 0);
    auto* box = qobject_cast<WtComboBox*>(page->bjfsCombobox);
    ASSERT_NE(box, nullptr);
    // Refilling a combo box can disturb its selection, so title and index are checked after it.
    box->reloadItems();
    EXPECT_EQ(box->count(), 6);
    EXPECT_EQ(ETradeWTView::comboTitle(box), "限价委托");
    EXPECT_EQ(box->currentIndex(), 0);
}

TEST_F(OrderEntryListsTest, ChoosingAnAccountRecomputesTheSellableWithoutARequest) {
    // A second Shanghai holder, between the first and the Shenzhen one.
    auto& gd = *h.hub->clientinfos->gdinfos;
    GdmxInfo second = gd.gddms[1];
    second.gddm = "A987654321";
    // The holders now stand as Shenzhen 0, the new one 1, A123456789 2. The box for a Shanghai
    // code leaves out the first, so its place 0 is holder 1 and its place 1 is holder 2.
    gd.gddms.insert(gd.gddms.begin() + 1, second);
    gd.CalcGdInfo(8, "10000001");
    auto page = withCode(WtOrderKinds::kSell, "600000", 1);
    // One answer holds a row for both holders of the same code, 300 and 700, so the sellable
    // quantity has to be picked by account.
    answer(*page, 6,
           answerTable({140, 123, 121, 201},
                       {{"600000", "A123456789", "10000001", "300"}, {"600000", "A987654321", "10000001", "700"}}));
    ASSERT_TRUE(page->m_pGFCXParsers);
    // Counted after the answer is in, so the equal count below proves that both choices were
    // worked out from the rows kept.
    const std::size_t before = h.requests().size();

    page->comboBoxSelectionDidChange(page->gddmCombobox, 0);
    EXPECT_EQ(page->m_gdmx->gddm, "A987654321");
    EXPECT_EQ(page->ngdIndex, 1);
    EXPECT_EQ(h.hub->inputSave.gddm, "A987654321");
    EXPECT_EQ(h.hub->inputSave.accoutType, 1);
    EXPECT_EQ(text(page->maxbuysellLabel), "700");
    EXPECT_EQ(ETradeWTView::comboTitle(page->gddmCombobox), "沪A A987654321");

    page->comboBoxSelectionDidChange(page->gddmCombobox, 1);
    EXPECT_EQ(page->ngdIndex, 2);
    EXPECT_EQ(h.hub->inputSave.gddm, "A123456789");
    EXPECT_EQ(text(page->maxbuysellLabel), "300");
    EXPECT_EQ(h.requests().size(), before);

    // Out of range, the Shenzhen holder's place among all holders included: the box shows
    // nothing, the account stays.
    for (int bad : {-1, 2, 40000}) {
        // 2 is a valid place among the three holders but past the two that the box lists, so the
        // check has to use the filtered list.
        page->comboBoxSelectionDidChange(page->gddmCombobox, bad);
        EXPECT_EQ(ETradeWTView::comboTitle(page->gddmCombobox), "");
        EXPECT_EQ(page->m_gdmx->gddm, "A123456789");
        EXPECT_EQ(h.hub->inputSave.gddm, "A123456789");
    }
}

TEST_F(OrderEntryListsTest, AQuotationWayLaysOutThePriceRow) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::string code;
        std::int32_t market;
        int index;
        // The code found at the index in the market's list: Shanghai's second way is 4, and the
        // sixth for 688001 is 10.
        std::int32_t wayCode;
        bool market_;
        // Not simply the opposite of market_: a market buy of 688001 keeps the price row, renamed
        // 保护限价.
        bool priceShown;
        std::string caption;  // price caption; "" when not checked
    };
    const std::vector<Case> cases = {
        {"Shenzhen best price", WtOrderKinds::kBuy, "000001", 0, 1, 1, true, false, ""},
        {"Shanghai five levels", WtOrderKinds::kSell, "600000", 1, 1, 4, true, false, ""},
        {"limit again", WtOrderKinds::kBuy, "000001", 0, 0, 0, false, true, ""},
        {"STAR market buy", WtOrderKinds::kBuy, "688001", 1, 1, 1, true, true, "保护限价:"},
        {"STAR after-hours fixed, buy", WtOrderKinds::kBuy, "688001", 1, 5, 10, false, true, "买入价格:"},
        {"STAR after-hours fixed, sell", WtOrderKinds::kSell, "688001", 1, 5, 10, false, true, "卖出价格:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = withCode(c.type, c.code, c.market);
        // A price and a maximum are planted so that clearing them can be seen.
        page->gppriceText->setText("10.00");
        WtControls::setTitle(page->maxbuysellLabel, "900");
        const double H = page->height();
        page->comboBoxSelectionDidChange(page->bjfsCombobox, c.index);
        EXPECT_EQ(page->m_nsjfsindex, c.index);
        EXPECT_EQ(page->m_nsjwtfsdm, c.wayCode);
        EXPECT_EQ(page->m_bsjwtflag, c.market_);
        // A limit way marks the last query as a market one so the next maximum query is not a repeat.
        if (!c.market_) {
            EXPECT_EQ(page->nlastsjwtflag, 1);
        }
        // A market way empties the price and a limit way keeps it. The maximum goes in both cases,
        // as it was reckoned for the way before.
        EXPECT_EQ(page->gppriceText->text().isEmpty(), c.market_);
        EXPECT_EQ(text(page->maxbuysellLabel), "");
        if (c.priceShown) {
            EXPECT_EQ(frameOf(page->gppriceText), QRectF(70, H - 109, 120, 22));
            EXPECT_EQ(frameOf(page->xjwtLabel), QRectF(0, 0, 0, 0));
            EXPECT_EQ(text(page->caption(ETradeWTView::kUnitTag)), "元");
        } else {
            EXPECT_EQ(frameOf(page->gppriceText), QRectF(0, 0, 0, 0));
            EXPECT_EQ(frameOf(page->xjwtLabel), QRectF(70, H - 107, 140, 22));
            EXPECT_EQ(text(page->caption(ETradeWTView::kUnitTag)), "");
        }
        if (!c.caption.empty()) {
            EXPECT_EQ(text(page->caption(ETradeWTView::kCaptionTag + 3)), c.caption);
        }
    }
}

TEST_F(OrderEntryListsTest, AMarketWayAsksTheMaximumAtOnceALimitWayWaitsForTheQuote) {
    auto page = withCode(WtOrderKinds::kBuy, "000001", 0);
    std::size_t before = h.requests().size();
    page->comboBoxSelectionDidChange(page->bjfsCombobox, 1);
    // Choosing the market way sends exactly one request, without waiting for a price.
    ASSERT_EQ(h.requests().size(), before + 1);
    EXPECT_EQ(h.requests().back().reqIndex, 5);
    EXPECT_EQ(h.requests().back().field("F130"), "67");

    // Lowered first, so that finding it raised shows the limit way did it. That way sends nothing
    // itself.
    page->m_bOnlyRunOne = false;
    before = h.requests().size();
    page->comboBoxSelectionDidChange(page->bjfsCombobox, 0);
    EXPECT_EQ(h.requests().size(), before);
    EXPECT_TRUE(page->m_bOnlyRunOne);
}

TEST_F(OrderEntryListsTest, AWayOutsideTheMarketsListKeepsTheCurrentWay) {
    auto page = withCode(WtOrderKinds::kBuy, "000001", 0);
    page->comboBoxSelectionDidChange(page->bjfsCombobox, 1);
    // Shenzhen has six ways, so 6 is the first index past the end. The title has to return to the
    // way still in force.
    for (int bad : {-1, 6, 99}) {
        page->comboBoxSelectionDidChange(page->bjfsCombobox, bad);
        EXPECT_EQ(page->m_nsjfsindex, 1);
        EXPECT_EQ(page->m_nsjwtfsdm, 1);
        EXPECT_EQ(ETradeWTView::comboTitle(page->bjfsCombobox), "对方最优价格");
    }
    // Market 2 has no list at all, so even index 0 is refused and the code stays 1.
    page->m_setcode = 2;
    page->comboBoxSelectionDidChange(page->bjfsCombobox, 0);
    EXPECT_EQ(page->m_nsjwtfsdm, 1);
}

TEST_F(OrderEntryListsTest, AnOrdinaryAccountIsStoredOnlyFromTwoEntries) {
    auto page = makePage(WtOrderKinds::kCollateral);
    h.hub->gddmDBPHZ = {{{"gddm", "0011111111"}, {"xw", "001"}, {"zhlb", "0"}}};
    page->getDBPHZGDDMData();
    // Emptied after the loading, so whatever is found next can only come from the choice.
    h.hub->saveDate.DBPHZ_ptgddm.clear();
    page->comboBoxSelectionDidChange(page->panels.PTgddmCombobox, 0);
    EXPECT_EQ(h.hub->saveDate.DBPHZ_ptgddm, "");

    h.hub->gddmDBPHZ.push_back({{"gddm", "A222222222"}, {"xw", "002"}, {"zhlb", "1"}});
    // Loaded again, since the page has to take in the entry just added to the hub.
    page->getDBPHZGDDMData();
    EXPECT_EQ(items(*page, page->panels.PTgddmCombobox),
              (std::vector<std::string>{"深A 0011111111", "沪A A222222222"}));
    page->comboBoxSelectionDidChange(page->panels.PTgddmCombobox, 1);
    EXPECT_EQ(h.hub->saveDate.DBPHZ_ptgddm, "A222222222");
    EXPECT_EQ(h.hub->saveDate.DBPHZ_xw, "002");
    EXPECT_EQ(h.hub->saveDate.DBPHZ_zhlb, "1");
    // Just past the two entries: the stored account stays.
    page->comboBoxSelectionDidChange(page->panels.PTgddmCombobox, 2);
    EXPECT_EQ(h.hub->saveDate.DBPHZ_ptgddm, "A222222222");
}

TEST_F(OrderEntryListsTest, TheDirectionClearsTheFormAndReopensThePage) {
    auto page = makePage(WtOrderKinds::kCollateral);
    type(*page, "600000");
    // Calls made while the page was set up are dropped, so the one counted below belongs to the
    // choice.
    opener.tradeCalls.clear();
    page->comboBoxSelectionDidChange(page->panels.HZFXCombobox, 1);
    EXPECT_EQ(h.hub->HZFX, 1);
    EXPECT_TRUE(page->gpcodeText->text().isEmpty());
    ASSERT_EQ(opener.tradeCalls.size(), 1u);
    EXPECT_EQ(opener.tradeCalls[0].typeID, 6101);
    EXPECT_EQ(opener.tradeCalls[0].pareOne, WtOrderKinds::kCollateral);

    // There are two directions, 0 and 1, so 2 changes nothing.
    page->comboBoxSelectionDidChange(page->panels.HZFXCombobox, 2);
    EXPECT_EQ(h.hub->HZFX, 1);

    // Brings the direction back to 0 and the title with it while the collateral transfer is the
    // open type.
    page->OnDbphzFx();
    EXPECT_EQ(h.hub->HZFX, 0);
    EXPECT_EQ(ETradeWTView::comboTitle(page->panels.HZFXCombobox), "划入信用账户");
    h.hub->tradeType = WtOrderKinds::kBuy;
    h.hub->HZFX = 1;
    // Under another trade type the same call leaves the direction at 1.
    page->OnDbphzFx();
    EXPECT_EQ(h.hub->HZFX, 1);
}

}  // namespace
}  // namespace tradeviewstest
