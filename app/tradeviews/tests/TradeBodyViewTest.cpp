#include "tradeviews/ETradeBodyView.h"

#include "RecordingTradePages.h"
#include "TradeViewsHarness.h"

#include "records/YhxxInfo.h"
#include "ui/BottomLeftFrame.h"

#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

class TradeBodyViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        body = std::make_unique<ETradeBodyView>(h.hub.get(), QRectF(0, 0, 800, 243), nullptr, loggingPages(log));
        body->resize(800, 243);
        body->show();
        log->lines.clear();
    }
    void open(std::int32_t typeID, std::int32_t one, std::int32_t two = -1, const std::string& three = {},
              const std::string& code = {}, std::int32_t market = -1) {
        log->lines.clear();
        body->dealTradeProcess(code, market, typeID, one, two, three);
    }
    QRectF frameOf(const QWidget* page) const {
        return platform::ui::BottomLeftFrame::frameOf(page).value_or(QRectF(-1, -1, -1, -1));
    }
    // The log lines of one page, in order.
    std::vector<std::string> linesOf(const std::string& page) const {
        std::vector<std::string> out;
        for (const auto& l : log->lines)
            if (l.rfind(page + ".", 0) == 0) out.push_back(l.substr(page.size() + 1));
        return out;
    }
    std::size_t bankQueries() const {
        std::size_t n = 0;
        for (const auto& r : h.requests()) n += r.reqIndex == 3 ? 1 : 0;
        return n;
    }

    TradeViewsHarness h;
    std::shared_ptr<PageLog> log = std::make_shared<PageLog>();
    std::unique_ptr<ETradeBodyView> body;
};

TEST_F(TradeBodyViewTest, MakesFivePagesDetached) {
    for (const TradePage* page :
         {static_cast<const TradePage*>(body->wtView()), static_cast<const TradePage*>(body->userInfo()),
          static_cast<const TradePage*>(body->wtCancel()), static_cast<const TradePage*>(body->bankView()),
          static_cast<const TradePage*>(body->passwordView())}) {
        EXPECT_FALSE(body->isShown(page));
        EXPECT_TRUE(frameOf(page).isEmpty());
    }
    EXPECT_GT(body->tradeindex, 0);
}

TEST_F(TradeBodyViewTest, OpensTheQueryPageFullWidth) {
    open(6102, 6);
    EXPECT_EQ(body->currFunc, 6102);
    EXPECT_TRUE(body->isShown(body->userInfo()));
    EXPECT_FALSE(body->isShown(body->wtView()));
    EXPECT_EQ(frameOf(body->userInfo()), QRectF(0, 0, 800, 243));
    EXPECT_EQ(linesOf("query"),
              (std::vector<std::string>{"RemoveObjs", "cleardsdata", "setNtag 6", "setIsGotoMCView 1",
                                        "setToolbarShowFlag 1", "setM_ngnid 6", "onviewDidAppear 0"}));
    // The lottery query keeps its function id but takes the tag 108.
    h.hub->tradeType = 15;
    open(6102, 15, 108);
    EXPECT_EQ(body->userInfo()->ntag(), 108);
    EXPECT_TRUE(log->has("query.setM_ngnid 15"));
    EXPECT_FALSE(log->has("query.setIsGotoMCView 1"));
    EXPECT_EQ(h.hub->tradeType, 0);
}

TEST_F(TradeBodyViewTest, OpensOrderEntryWithTheListBesideIt) {
    h.hub->tradeType = 0;
    // The market the trader came from goes with the code: an index may share it.
    open(6101, 0, -1, "12.50", "600000", 1);
    EXPECT_EQ(body->currFunc, 6101);
    EXPECT_EQ(frameOf(body->wtView()), QRectF(0, 0, 400, 243));
    EXPECT_EQ(frameOf(body->userInfo()), QRectF(400, 0, 400, 243));
    EXPECT_TRUE(body->isShown(body->userInfo()));
    EXPECT_EQ(linesOf("order"),
              (std::vector<std::string>{"RemoveObjs", "cleanscreen", "setNtag 0", "setGpcodeText 600000 1",
                                        "setGppriceText 12.50", "setM_bdoublequeryflag 1", "setM_brefreshflag 0",
                                        "onviewWillAppear"}));
    // A negative kind keeps the page's; a third parameter of 1 resets the transfer direction.
    open(6101, -1, -1, "1");
    EXPECT_EQ(body->wtView()->ntag(), 0);
    EXPECT_TRUE(log->has("order.OnDbphzFx"));
}

TEST_F(TradeBodyViewTest, TheListBesideOrderEntryFollowsTheOrderKind) {
    struct Case {
        std::int32_t kind;
        std::int32_t ntag;
        double x;
        bool toolbar;
        bool notToSell;
    };
    const Case cases[] = {
        {20, 110, 400, false, false}, {21, 112, 400, false, false}, {23, 6, 400, false, false},
        {24, 123, 400, false, false}, {29, 145, 220, true, false},  {30, 146, 220, true, false},
        {25, 6, 400, false, true},    {28, 6, 400, false, true},    {0, 6, 400, false, true},
        {3, 6, 400, false, true},
    };
    for (const Case& c : cases) {
        h.hub->tradeType = c.kind;
        open(6101, c.kind);
        EXPECT_EQ(body->userInfo()->ntag(), c.ntag) << c.kind;
        EXPECT_EQ(frameOf(body->userInfo()), QRectF(c.x, 0, 800 - c.x, 243)) << c.kind;
        EXPECT_EQ(log->has("query.setToolbarShowFlag 1"), c.toolbar) << c.kind;
        EXPECT_EQ(log->has("query.setIsGotoMCView 0"), c.notToSell) << c.kind;
        EXPECT_TRUE(log->has("query.setM_ngnid " + std::to_string(c.kind))) << c.kind;
    }
    // Cash repayment has no list beside it and asks for its figures instead.
    h.hub->tradeType = 22;
    open(6101, 22);
    EXPECT_FALSE(body->isShown(body->userInfo()));
    EXPECT_TRUE(log->has("order.getXJHKData"));
}

TEST_F(TradeBodyViewTest, ResizingKeepsTheNarrowListOfTheExtensionKinds) {
    h.hub->tradeType = 29;
    open(6101, 29);
    body->resize(900, 243);
    EXPECT_EQ(frameOf(body->wtView()), QRectF(0, 0, 400, 243));
    EXPECT_EQ(frameOf(body->userInfo()), QRectF(220, 0, 680, 243));
}

TEST_F(TradeBodyViewTest, OpensTheCancelAndPasswordPages) {
    const std::pair<std::int32_t, std::vector<std::string>> cases[] = {
        {7, {"setM_bdrwtcx 0", "setM_ncdType 0"}},
        {12, {"setM_bdrwtcx 1"}},
        {120, {"setM_bdrwtcx 0", "setM_ncdType 1"}},
        {138, {"setM_bdrwtcx 0", "setM_ncdType 2"}},
        {99, {}},
    };
    for (const auto& [kind, steps] : cases) {
        open(6104, kind);
        std::vector<std::string> expected{"RemoveObjs", "cleardsdata", "setToolbarShowFlag 1",
                                          "setNtag " + std::to_string(kind)};
        expected.insert(expected.end(), steps.begin(), steps.end());
        expected.push_back("onviewDidAppear 0");
        EXPECT_EQ(linesOf("cancel"), expected) << kind;
        EXPECT_EQ(frameOf(body->wtCancel()), QRectF(0, 0, 800, 243));
    }
    open(6107, 13);
    EXPECT_EQ(body->currFunc, 6107);
    EXPECT_TRUE(body->isShown(body->passwordView()));
    EXPECT_FALSE(body->isShown(body->wtCancel()));
    EXPECT_EQ(linesOf("password"), (std::vector<std::string>{"onviewWillAppear"}));
}

TEST_F(TradeBodyViewTest, RefreshActsOnTheCurrentPageOnly) {
    open(6102, 6);
    open(6105, -1);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"query.refreshpage2"}));
    EXPECT_EQ(body->currFunc, 6102);
    open(6104, 7);
    open(6105, -1);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"cancel.onviewDidAppear 0"}));
    h.hub->tradeType = 1;
    open(6101, 1);
    open(6105, 1);
    EXPECT_EQ(log->lines,
              (std::vector<std::string>{"order.refreshHqData", "query.setM_ngnid 1", "query.onviewDidAppear 0"}));
    open(6107, 13);
    open(6105, -1);
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(TradeBodyViewTest, QuotesRefreshOnlyWhileOrderEntryIsShown) {
    h.hub->refreshTime = 3;
    h.hub->tradeType = 0;
    open(6101, 0);
    log->lines.clear();
    h.advance(2999ms);
    EXPECT_EQ(log->count("order.refreshHqData"), 0u);
    h.advance(1ms);
    EXPECT_EQ(log->count("order.refreshHqData"), 1u);
    h.advance(3s);
    EXPECT_EQ(log->count("order.refreshHqData"), 2u);
    // A refresh request refreshes once and stops the chain.
    open(6105, 0);
    h.advance(10s);
    EXPECT_EQ(log->count("order.refreshHqData"), 1u);
    // Reopened, it runs again; leaving the page ends it.
    open(6101, 0);
    h.advance(3s);
    EXPECT_EQ(log->count("order.refreshHqData"), 1u);
    open(6102, 6);
    h.advance(30s);
    EXPECT_EQ(log->count("order.refreshHqData"), 0u);
}

TEST_F(TradeBodyViewTest, RefreshWaitsAtMostTenSecondsAndNoneForTransfersOrSubscriptions) {
    h.hub->refreshTime = 60;
    h.hub->tradeType = 1;
    open(6101, 1);
    h.advance(10s);
    EXPECT_EQ(log->count("order.refreshHqData"), 1u);
    for (std::int32_t kind : {8, 24}) {
        h.hub->tradeType = kind;
        open(6101, kind);
        h.advance(60s);
        EXPECT_EQ(log->count("order.refreshHqData"), 0u) << kind;
        EXPECT_FALSE(body->refreshPending());
    }
}

TEST_F(TradeBodyViewTest, ACachedBankListOpensTheBankPageAtOnce) {
    h.hub->clientinfos->yhxxs->bqueryyhflag = true;
    open(6103, 14);
    EXPECT_EQ(bankQueries(), 0u);
    EXPECT_TRUE(body->isShown(body->bankView()));
    EXPECT_EQ(body->bankView()->ntag(), 10);
    EXPECT_EQ(frameOf(body->bankView()), QRectF(0, 0, 800, 243));
}

TEST_F(TradeBodyViewTest, ABankListSavedTodayCountsAsKnown) {
    Yhxxmx link;
    link.yhdm = "0102";
    link.zjzh = "10000001";
    YhxxInfo saved;
    saved.yhmxs.push_back(link);
    h.hub->clientinfos->caches->SaveYhxx(&saved);
    open(6103, 50);
    EXPECT_EQ(bankQueries(), 0u);
    EXPECT_TRUE(h.hub->clientinfos->yhxxs->bqueryyhflag);
    EXPECT_EQ(body->bankView()->ntag(), 13);
    EXPECT_EQ(linesOf("bank").front(), "cleanscreen");
}

TEST_F(TradeBodyViewTest, WithoutABankListTheBankPageWaitsForTheAnswer) {
    open(6103, 115);
    const auto sent = h.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqIndex, 3);
    EXPECT_EQ(sent[0].objIndex, body->tradeindex);
    EXPECT_EQ(sent[0].function(), 908);
    EXPECT_FALSE(body->isShown(body->bankView()));
    // Requests while the query is out are dropped.
    open(6103, 14);
    EXPECT_EQ(bankQueries(), 1u);
    h.link.answer(body->tradeindex, 3,
                  answerTable({1101, 1102, 1103, 121, 132}, {{"0102", "银行", "6222", "10000001", "0"}}, 91));
    EXPECT_EQ(h.hub->inputSave.sessionID, 91u);
    EXPECT_FALSE(body->isShown(body->bankView()));  // after the answer's dispatch has returned
    h.advance(0ms);
    EXPECT_TRUE(body->isShown(body->bankView()));
    EXPECT_EQ(body->bankView()->ntag(), 14);
    EXPECT_EQ(frameOf(body->bankView()), QRectF(0, 0, 400, 243));
    EXPECT_EQ(body->userInfo()->ntag(), 116);
    EXPECT_EQ(frameOf(body->userInfo()), QRectF(400, 0, 400, 243));
    EXPECT_TRUE(h.hub->clientinfos->yhxxs->bqueryyhflag);
    ASSERT_EQ(h.hub->clientinfos->yhxxs->yhmxs.size(), 1u);
    // Known now: the next bank page opens at once.
    open(6103, 14);
    EXPECT_EQ(bankQueries(), 1u);
    EXPECT_EQ(body->bankView()->ntag(), 10);
}

TEST_F(TradeBodyViewTest, ATimedOutBankQueryAlertsThenOpensOnceAndAsksAgainNextTime) {
    open(6103, 143);
    h.link.answer(body->tradeindex, 3, timeOutAnswer());
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].text, QStringLiteral("错误信息:-100,接收应答超时或网络已断开"));
    EXPECT_EQ(h.hub->inputSave.sessionID, TradeViewsHarness::kSession);  // a time-out's id is not taken
    h.advance(0ms);
    // 143 is the transfer list on the query page.
    EXPECT_EQ(body->currFunc, 6102);
    EXPECT_TRUE(body->isShown(body->userInfo()));
    EXPECT_EQ(body->userInfo()->ntag(), 143);
    open(6103, 14);
    EXPECT_EQ(bankQueries(), 2u);
}

TEST_F(TradeBodyViewTest, AFailedBankQueryOpensThePageWithoutAMessage) {
    open(6103, 14);
    h.link.answer(body->tradeindex, 3, failedAnswer());
    h.advance(0ms);
    EXPECT_TRUE(h.alerts.shown().empty());
    EXPECT_TRUE(body->isShown(body->bankView()));
    EXPECT_FALSE(h.hub->clientinfos->yhxxs->bqueryyhflag);
}

TEST_F(TradeBodyViewTest, AnOrderThatWentThroughReloadsTheList) {
    body->OnWtSuccess();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"query.refreshpage"}));
}

TEST_F(TradeBodyViewTest, MoneyMovedBetweenOwnAccountsReloadsOnlyTheAccountListBesideTheBankPage) {
    h.hub->clientinfos->yhxxs->bqueryyhflag = true;
    open(6103, 115);
    log->lines.clear();
    body->OnOwnAccountsChanged();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"query.refreshpage"}));
    // Elsewhere the query page is hidden or holds another list.
    const std::pair<std::int32_t, std::int32_t> elsewhere[] = {{6103, 14}, {6102, 6}, {6101, 0}};
    for (const auto& [typeID, one] : elsewhere) {
        open(typeID, one);
        log->lines.clear();
        body->OnOwnAccountsChanged();
        EXPECT_TRUE(log->lines.empty()) << typeID << "/" << one;
    }
}

// The program's own pages: the bank page's own-account form with the account list beside it.
class OwnAccountsBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Yhxxmx first;
        first.yhdm = "0102";
        first.yhmc = "工商银行";
        first.zjzh = "10000001";
        Yhxxmx second = first;
        second.zjzh = "10000002";
        h.hub->clientinfos->yhxxs->yhmxs = {first, second};
        h.hub->clientinfos->yhxxs->bqueryyhflag = true;
        body =
            std::make_unique<ETradeBodyView>(h.hub.get(), QRectF(0, 0, 800, 243), nullptr, TradePageMakers::program());
        body->resize(800, 243);
        body->show();
    }
    // The account list's queries (kind 116, whole-list index).
    std::vector<SentRequest> listQueries() const {
        std::vector<SentRequest> out;
        for (const SentRequest& r : h.requests())
            if (r.reqIndex == 1120) out.push_back(r);
        return out;
    }

    TradeViewsHarness h;
    std::unique_ptr<ETradeBodyView> body;
};

TEST_F(OwnAccountsBodyTest, ATransferBetweenOwnAccountsReadsTheListBesideThePageAgain) {
    body->dealTradeProcess({}, -1, 6103, 115, -1, std::string());
    h.advance(0ms);
    const QueryPage* list = body->userInfo();
    ASSERT_EQ(listQueries().size(), 1u);
    EXPECT_EQ(listQueries()[0].objIndex, list->tradeindex);
    h.link.answer(list->tradeindex, 1120, answerTable({121, 300}, {{"10000001", "900.00"}, {"10000002", "100.00"}}));
    h.advance(0ms);

    h.link.answer(body->bankView()->tradeindex, 118, answerTable({149}, {{"转账成功"}}));
    h.advance(100ms);
    const std::vector<SentRequest> queries = listQueries();
    ASSERT_EQ(queries.size(), 2u);
    // Asked by the list itself, so that its answer reaches the list.
    EXPECT_EQ(queries[1].objIndex, list->tradeindex);
    EXPECT_EQ(queries[1].function(), 1176);
}

}  // namespace
}  // namespace tradeviewstest
