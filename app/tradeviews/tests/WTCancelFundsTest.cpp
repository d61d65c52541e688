/*
 * Drives the cancel page through its two fund modes, periodic plans and the day's fund orders, and
 * checks what the user is told and what is sent. The fixture opens a page, feeds it a one-row list
 * through the harness link and selects that row, so a test can go straight to the cancel. From
 * there a test calls the cancel, advances the harness, looks at the last request, answers it under
 * the page's tradeindex and reads the last alert. Requests and alerts gather in the one harness a
 * test has, even when it opens several pages, which is why checks look at the newest entry or
 * compare counts.
 */
#include "tradeviews/ETradeWTCancelView.h"

#include "TradeViewsHarness.h"

#include "records/Tradeccf.h"
#include "uikit/myTableView2.h"

#include <QItemSelectionModel>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

// A plan row: order number 146, code 402, name 403, company 426, account 417, period 1228,
// day 449, amount 405, other amount 303, expiry type 234, expiry value 1227, start 126,
// end 127, serial 169, order date 142.
const std::vector<std::int32_t> kPlanFields = {146, 402, 403,  426, 417, 1228, 449, 405,
                                               303, 234, 1227, 126, 127, 169,  142};

// Cells are matched to kPlanFields by position, so a field added there needs a cell at the same
// place here. Only period, day and expiry type vary; the expiry value stays "12", which lets one
// cell be read as a count or as an amount.
std::vector<std::string> planRow(const std::string& period, const std::string& day, const std::string& type) {
    return {"H9", "000001", "成长", "G1",       "J1",       period, day,       "500",
            "",   type,     "12",   "20260101", "20261231", "L7",   "20260105"};
}

class WTCancelFundsTest : public ::testing::Test {
protected:
    // Broker and short form are set before the page is built, and the plan mode before it appears,
    // so the page never runs with the previous case's settings. A second call replaces the page
    // but keeps the harness, and the returned reference to the earlier page then dangles.
    ETradeWTCancelView& openPlans(const std::vector<std::string>& row, std::int32_t broker = 3,
                                  bool shortForm = false) {
        h.hub->clientinfos->m_nQsbs = static_cast<std::int16_t>(broker);
        h.hub->clientinfos->tradeccf->m_bjjzndtex = shortForm;
        page = std::make_unique<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 1);
        page->resize(800, 240);
        page->setM_bjjzndtcx(true);
        page->onviewDidAppear(false);
        h.advance(0ms);
        h.link.answer(page->tradeindex, 84 + 1004, answerTable(kPlanFields, {row}));
        page->tableView()->selectRow(0);
        return *page;
    }

    // The fund orders of the day, one subscription listed and chosen.
    ETradeWTCancelView& openFundOrders() {
        // Unlike openPlans, this leaves the broker number and the tip setting alone, so a test
        // that depends on them must set them first.
        page = std::make_unique<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 1);
        page->setM_bdrwtcx(true);
        page->onviewDidAppear(false);
        h.advance(0ms);
        h.link.answer(page->tradeindex, 87 + 1004,
                      answerTable({146, 402, 403, 426, 417, 142, 414, 405, 306},
                                  {{"H1", "000001", "成长", "G1", "J1", "20260105", "100", "1000", "申购"}}));
        page->tableView()->selectRow(0);
        return *page;
    }

    // Declared before the page so that it is destroyed after it: the page is built on a raw
    // pointer to this harness's hub.
    TradeViewsHarness h;
    std::unique_ptr<ETradeWTCancelView> page;
};

TEST_F(WTCancelFundsTest, PlanConfirmationsNameTheDayAndTheExpiry) {
    struct Case {
        const char* period;
        const char* day;
        const char* type;
        std::int32_t broker;
        const char* expect;  // a part of the text
    };
    // The day is read according to the period: "3" with "2" gives 星期二, "0" with "15" gives 15号,
    // and "2" is daily, so its day stays blank. Expiry type "1" turns "12" into 12次 and "2" into
    // 12元, while the unlisted "9" leaves the label empty. The closing \r in each text pins the end
    // of the value, so a blank really has to be blank.
    const Case cases[] = {
        {"3", "2", "0", 3, "周期发送日: 星期二\r"},
        {"0", "15", "0", 3, "周期发送日: 15号\r"},
        {"2", "4", "0", 3, "扣款周期: 每天\r周期发送日: \r"},
        {"0", "1", "1", 3, "期满条件: 申请次数\r到期次数: 12次\r"},
        {"0", "1", "2", 3, "期满条件: 申请金额\r到期金额: 12元\r"},
        {"0", "1", "0", 71, "操作类别: 撤销基金定投\r"},
        {"0", "1", "0", 71, "下一扣款日: 2026年01月01日\r协议期限: 2026年12月31日\r"},
        {"0", "1", "0", 3, "开始日期: 2026年01月01日\r结束日期: 2026年12月31日\r"},
        {"0", "1", "9", 3, "期满条件: \r"},
    };
    for (const Case& c : cases) {
        ETradeWTCancelView& p = openPlans(planRow(c.period, c.day, c.type), c.broker);
        const std::string text = p.fundConfirmText(p.showDataArray()[0]);
        EXPECT_NE(text.find(c.expect), std::string::npos) << c.expect << "\n" << text;
    }
    // The short form is compared whole, since a partial match would not notice an extra line: the
    // expiry and date lines must be gone, leaving only their line breaks.
    ETradeWTCancelView& p = openPlans(planRow("3", "2", "0"), 3, true);
    EXPECT_EQ(p.fundConfirmText(p.showDataArray()[0]),
              "请确认以下信息:\r\r操作类别: 新版定时定额撤销\r合  同  号: H9\r基金代码: 000001\r基金名称: 成长\r"
              "基金账号: J1\r扣款周期: 每周\r周期发送日: 星期二\r\r\r\r\r\r");
}

TEST_F(WTCancelFundsTest, APlanCancelSendsItsFieldsAndReportsTheOrderNumber) {
    openPlans(planRow("0", "15", "1"), 71);
    page->myWtCancel();
    h.advance(0ms);
    // Copied, so the checks below do not depend on the harness's request list staying as it is.
    const SentRequest r = h.requests().back();
    EXPECT_EQ(r.reqIndex, 93);
    EXPECT_NE(r.text.find("000001"), std::string::npos);
    EXPECT_NE(r.text.find("L7"), std::string::npos);
    h.link.answer(page->tradeindex, 93, answerTable({146}, {{"W42"}}));
    // The number reported is W42 from the answer, not the plan's own H9.
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("撤销基金定投已提交,委托编号为: W42"));
}

TEST_F(WTCancelFundsTest, FundOrderCancelsAndTheirMessages) {
    struct Case {
        std::int32_t broker;
        bool weak;
        bool ok;
        const char* text;
    };
    // Broker and tip setting choose the wording of a refusal. The last two rows differ only in the
    // tip setting: with it the reason alone is shown, without it the error code -1 appears as
    // well.
    const Case cases[] = {
        {3, false, true, "撤单已提交!"},
        {16, false, false, "您的申请处理失败,原因是:\r不可撤"},
        {40, false, false, "基金撤单请求处理失败!\r\r证券系统返回的原因是:\r不可撤"},
        {3, true, false, "撤单失败!\r\r证券系统返回的原因:\r不可撤"},
        {3, false, false, "错误种类:1 错误代码:-1 错误信息:不可撤"},
    };
    for (const Case& c : cases) {
        h.hub->clientinfos->m_nQsbs = static_cast<std::int16_t>(c.broker);
        h.hub->clientinfos->tradeccf->bweaktip = c.weak;
        openFundOrders();
        page->myWtCancel();
        // Read before the harness advances, while the newest alert is still the confirmation and
        // not the result.
        EXPECT_NE(h.alerts.shown().back().text.indexOf(QStringLiteral("操作类别: 基金撤单")), -1);
        h.advance(0ms);
        ASSERT_EQ(h.requests().back().reqIndex, 54);
        h.link.answer(page->tradeindex, 54, c.ok ? answerTable({146}, {{"x"}}) : failedAnswer("-1", "不可撤"));
        EXPECT_EQ(h.alerts.shown().back().text, QString::fromUtf8(c.text)) << c.broker;
        // Accepted or refused, the list is read again: a refusal says the order moved on.
        h.advance(0ms);
        EXPECT_EQ(h.requests().back().reqIndex, 87 + 1004) << c.broker;
    }
}

// A fund order's cancel and a plan's, ended by the connection unwritten without a tip (they
// waited behind a heartbeat on a link found dead): each is told as not sent.
TEST_F(WTCancelFundsTest, FundAndPlanCancelsThatNeverLeftAreToldNotSent) {
    ParseRecv unsent = timeOutAnswer();
    unsent.btipflag = false;
    const std::string down = "与交易服务器的连接已中断,请在连接恢复后再试";
    // The two cancels differ in request number and in wording, 撤单 for an order and 撤销 for a plan,
    // so a mix-up of the two paths shows in either.
    const struct {
        const char* name;
        bool plan;
        std::int32_t reqIndex;
        std::string told;
    } cases[] = {
        {"a fund order's cancel", false, 54, "撤单未能发送:" + down},
        {"a plan's cancel", true, 93, "撤销未能发送:" + down},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plan)
            openPlans(planRow("0", "15", "1"), 71);
        else
            openFundOrders();
        page->myWtCancel();
        h.advance(0ms);
        ASSERT_EQ(h.requests().back().reqIndex, c.reqIndex);
        h.link.answer(page->tradeindex, c.reqIndex, unsent);
        h.advance(0ms);
        EXPECT_EQ(h.alerts.shown().back().text.toStdString(), c.told);
    }
}

// A fund order's cancel that times out and whose late answer can no longer come is owed, as
// a stock order's is: found again by its contract number in the broker's day orders.
TEST_F(WTCancelFundsTest, AFundCancelWhoseAnswerCanNoLongerComeIsOwed) {
    h.hub->inputSave.accout = "10000001";
    openFundOrders();
    page->myWtCancel();
    h.advance(0ms);
    ASSERT_EQ(h.requests().back().reqIndex, 54);
    const std::int32_t index = page->tradeindex;
    // The 7 given here must be the one passed to OnLateAnswerGone below, as it ties the late
    // answer to this request. The timeout alone records nothing, because the answer might still
    // arrive; only its loss makes the cancel owed.
    h.link.answer(index, 54, sentTimeOut(7));
    h.advance(0ms);
    EXPECT_TRUE(h.hub->owedRequests.empty());
    h.link.areceiver().OnLateAnswerGone(index, 54, 7);
    ASSERT_EQ(h.hub->owedRequests.size(), 1u);
    const OwedRequest& owed = h.hub->owedRequests[0];
    EXPECT_EQ(owed.kind, OwedRequest::Kind::FundCancel);
    EXPECT_EQ(owed.contract, "H1");
    EXPECT_EQ(owed.account, "10000001");
    EXPECT_EQ(owed.what, "合同编号H1,000001");
}

// A plan cancel that cannot go out (a new login pending) ends at once and says so, rather
// than reading as under way for good.
TEST_F(WTCancelFundsTest, APlanCancelThatCannotGoOutEndsAtOnce) {
    openPlans(planRow("0", "15", "1"), 71);
    // Counted after the page has opened, so the list query is already included and any growth
    // would be the cancel itself. The login flag is raised only afterwards, so that opening the
    // page is not affected by it.
    const std::size_t sent = h.requests().size();
    h.link.bneedreloginflag = true;
    page->myWtCancel();
    h.advance(0ms);
    EXPECT_EQ(h.requests().size(), sent);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("撤单未能发送,请重新登录后再试"));
    // The alert alone is not enough: the bar, the query gate and the state must all be released,
    // or the page would stay blocked after the failed send.
    EXPECT_FALSE(page->barView()->cancelling());
    EXPECT_TRUE(page->IsCanQueryOther());
    EXPECT_EQ(page->m_ncdflag(), ETradeWTCancelView::kIdle);
    h.link.bneedreloginflag = false;
}

TEST_F(WTCancelFundsTest, CancelAllOnFundsSendsNothing) {
    // A plan is listed and selected here, so the count of 0 comes from cancel-all passing over
    // funds, not from an empty list.
    openPlans(planRow("0", "1", "0"));
    const std::size_t sent = h.requests().size();
    page->OnWtCancelAll();
    h.advance(0ms);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("撤单完成,共撤了0笔"));
    EXPECT_EQ(h.requests().size(), sent);
    EXPECT_TRUE(page->IsCanQueryOther());
    EXPECT_EQ(page->m_ncdflag(), 0);
}

}  // namespace
}  // namespace tradeviewstest
