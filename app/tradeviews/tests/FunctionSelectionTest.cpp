/*
 * Runs single functions through OnSelNode without clicking a tree row and checks what each causes:
 * a page call, a web call, a server request or a window. The windows are replaced by counting
 * callbacks, and a notification center owned by the fixture carries the notice's answer. The
 * extension notice and the risk request are deferred, so a test must advance the harness clock,
 * even by 0ms, before their effect shows. Counters and recorded calls outlive a rebuilt list, so
 * tests clear them or compare with an earlier value.
 */
#include "tradeviews/ETradeFuncListView.h"

#include "TradeViewsHarness.h"

#include "shell/showBodyDelegate.h"

#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

class FunctionSelectionTest : public ::testing::Test {
protected:
    // Replaces the fixture's list, so references and the tradeindex taken from an earlier one must
    // not be used afterwards.
    ETradeFuncListView& makeList(bool credit) {
        h.setCredit(credit);
        ETradeFuncListView::Windows windows;
        // Stands in for the notice window. It posts the prepared answers before returning; with
        // none prepared it acts like a cancelled notice.
        windows.contractNotice = [this](QWidget*) {
            ++notices;
            for (const std::string& post : noticeAnswers) center.post(post);
        };
        windows.questionnaire = [this](EGetData* hub, showBodyDelegate* app, QorVCProtocol1* listener, QWidget*) {
            ++questionnaires;
            EXPECT_EQ(hub, h.hub.get());
            EXPECT_EQ(app, &appDelegate);
            // The list itself must be passed as the listener. The member is read when the window
            // opens, by which time makeList has filled it.
            EXPECT_EQ(listener, static_cast<QorVCProtocol1*>(list.get()));
        };
        list = std::make_unique<ETradeFuncListView>(h.hub.get(), QRectF(0, 0, 200, 285), nullptr, windows, center);
        list->setOperProcessDelegate(&opener);
        list->setShowDelegate(&appDelegate);
        return *list;
    }
    // Runs a leaf of that name (ids from the name table, as the tree gives them).
    void run(const std::string& name) { list->OnSelNode(treeNode(name, 1, ETradeFuncListView::GetGnIDFromName(name))); }

    TradeViewsHarness h;
    platform::NotificationCenter center;
    RecordingMainView opener;
    showBodyDelegate appDelegate;
    // Declared after the harness, center, opener and delegate, so it is destroyed before the
    // objects it was given pointers or references to.
    std::unique_ptr<ETradeFuncListView> list;
    int notices = 0;
    int questionnaires = 0;
    std::vector<std::string> noticeAnswers;
};

TEST_F(FunctionSelectionTest, NamesOpenTheirPagesWithTheirTradeTypes) {
    // The fields one, two and three are the expected pareOne, paraTwo and pareThree of the page
    // call.
    struct Case {
        std::string name;
        bool credit;
        std::int32_t tradeType;  // 77: left as it was
        std::int32_t typeID, one, two;
        std::string three;
    };
    // The trade type is not simply the function id: 科创板盘后定价买入 passes 27 to the page but sets trade
    // type 0, and its selling counterpart passes 28 and sets 1. Spaced and unspaced spellings
    // appear because both occur as leaf names.
    const Case cases[] = {
        {"买入", false, 0, 6101, 0, 1, ""},
        {"卖出", false, 1, 6101, 1, 1, ""},
        {"    盘后定价买入", false, 0, 6101, 27, 1, ""},
        {"科创板盘后定价买入", false, 0, 6101, 27, 1, ""},
        {"    科创板盘后定价卖出", false, 1, 6101, 28, 1, ""},
        {"担保品买入", true, 0, 6101, 0, 1, ""},
        {"担保品卖出", true, 1, 6101, 1, 1, ""},
        {"融资买入", true, 2, 6101, 2, 1, ""},
        {"融券卖出", true, 3, 6101, 3, 1, ""},
        {"    合约展期申请", true, 29, 6101, 29, 1, ""},
        {"    融券合约展期", true, 30, 6101, 30, 1, ""},
        {"担保品划转", true, 8, 6101, 8, 1, "1"},
        {"担保品划转查询", true, 0, 6102, 120, 1, ""},
        {"卖券还款", true, 20, 6101, 20, 110, ""},
        {"买券还券", true, 21, 6101, 21, 112, ""},
        {"直接还款", true, 22, 6101, 22, 113, ""},
        {"现券还券", true, 23, 6101, 23, 114, ""},
        {"撤单", false, 77, 6104, 7, 1, ""},
        {"盘后委托撤单", false, 77, 6104, 138, 1, ""},
        {"资金股份", false, 0, 6102, 6, 1, ""},
        {"当日委托", false, 0, 6104, 12, 1, ""},
        {"当日成交", false, 0, 6102, 211, 1, ""},
        {"    历史成交查询", false, 0, 6102, 58, 1, ""},
        {"自定义负债偿还顺序", true, 0, 6102, 151, 1, ""},
        {"    风险等级查询", false, 0, 6102, 149, 1, ""},
        {"    对账单", false, 0, 6102, 35, 1, ""},
        {"新股申购", false, 0, 6101, 24, 123, ""},
        {"配号查询", false, 0, 6102, 61, 1, ""},
        {"中签查询", false, 15, 6102, 15, 108, ""},
        {"股东查询", false, 0, 6102, 2, 1, ""},
        {"    资产负债查询", true, 9, 6102, 102, 1, ""},
        {"    信用合约查询", true, 12, 6102, 103, 1, ""},
        {"    信用融券合约查询", true, 13, 6102, 104, 1, ""},
        {"    信用负债查询", true, 10, 6102, 105, 1, ""},
        {"    信用上限查询", true, 11, 6102, 121, 1, ""},
        {"    融资标的证券查询", true, 2, 6102, 157, 1, ""},
        {"    担保品证券查询", true, 14, 6102, 107, 1, ""},
        {"    待缴款查询", false, 0, 6102, 122, 1, ""},
        {"转账查询", false, 0, 6103, 143, 1, ""},
        {"股东列表", false, 0, 6102, 2, 1, ""},
        {"修改密码", false, 77, 6107, 13, 1, ""},
    };
    for (const Case& c : cases) {
        makeList(c.credit);
        // No function sets 77, so finding it afterwards means the trade type was not touched. The
        // seat gets a value for the same reason: clearing an empty one would prove nothing.
        h.hub->tradeType = 77;
        h.hub->saveDate.xwdm = "X1";
        opener.tradeCalls.clear();
        run(c.name);
        ASSERT_EQ(opener.tradeCalls.size(), 1u) << c.name;
        const auto& call = opener.tradeCalls[0];
        EXPECT_EQ(h.hub->tradeType, c.tradeType) << c.name;
        EXPECT_EQ(call.code, "") << c.name;
        EXPECT_EQ(call.setcode, -1) << c.name;
        EXPECT_EQ(call.typeID, c.typeID) << c.name;
        EXPECT_EQ(call.pareOne, c.one) << c.name;
        EXPECT_EQ(call.paraTwo, c.two) << c.name;
        EXPECT_EQ(call.pareThree, c.three) << c.name;
        EXPECT_TRUE(h.hub->saveDate.xwdm.empty()) << c.name;
    }
}

TEST_F(FunctionSelectionTest, CollateralOrdersOnAnOrdinaryAccountAndUnknownNamesOnlyClearTheSeat) {
    makeList(false);
    // The first two names open pages on a credit account, so here the account kind alone holds
    // them back. The trade type must stay too, or the page still in view would work with the wrong
    // one.
    for (const std::string name : {"担保品买入", "担保品卖出", "未知功能", "查询"}) {
        h.hub->tradeType = 77;
        h.hub->saveDate.xwdm = "X1";
        run(name);
        EXPECT_TRUE(h.hub->saveDate.xwdm.empty()) << name;
        EXPECT_EQ(h.hub->tradeType, 77) << name;
    }
    EXPECT_TRUE(opener.tradeCalls.empty());
    EXPECT_TRUE(opener.hqCalls.empty());
}

TEST_F(FunctionSelectionTest, TheExtensionNoticeComesFirstAndItsConfirmationOpensTheContracts) {
    makeList(true);
    h.hub->tradeType = 3;
    run("可展期合约查询");
    EXPECT_EQ(notices, 0);  // after the click's handling has returned
    h.advance(0ms);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(opener.tradeCalls.empty());  // cancelled: the current page stays
    EXPECT_EQ(h.hub->tradeType, 3);
    // From here the notice confirms itself while it is open. The page call and the change of trade
    // type from 3 to 0 both hang on that post, not on the notice closing.
    noticeAnswers = {ETradeFuncListView::kNoticeConfirmed};
    run("    可展期合约查询");
    h.advance(0ms);
    EXPECT_EQ(notices, 2);
    ASSERT_EQ(opener.tradeCalls.size(), 1u);
    EXPECT_EQ(opener.tradeCalls[0].typeID, 6102);
    EXPECT_EQ(opener.tradeCalls[0].pareOne, 148);
    EXPECT_EQ(opener.tradeCalls[0].paraTwo, 1);
    EXPECT_EQ(h.hub->tradeType, 0);
    // After the session the confirmation is no longer heard.
    list->removeObservers();
    center.post(ETradeFuncListView::kNoticeConfirmed);
    EXPECT_EQ(opener.tradeCalls.size(), 1u);
}

TEST_F(FunctionSelectionTest, TheRiskAssessmentAsksTheServerFirst) {
    makeList(false);
    run("    风险能力评估");
    EXPECT_EQ(h.link.sentCount(), 0u);
    h.advance(0ms);
    const auto sent = h.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqIndex, 129);
    // The request carries the list's own index, which is how the answer finds its way back to this
    // list.
    EXPECT_EQ(sent[0].objIndex, list->tradeindex);
    EXPECT_EQ(sent[0].function(), 198);
    EXPECT_TRUE(opener.tradeCalls.empty());
}

TEST_F(FunctionSelectionTest, RiskAnswerFourAlertsItsTextAndAnythingElseOpensTheQuestionnaire) {
    struct Case {
        ParseRecv answer;
        QString alert;  // empty: the questionnaire opens
    };
    // Column 1223 holds the level and 149 the text. Level 4 alerts; level 3, a table without the
    // level column and a failed answer all lead to the questionnaire. The text contains backslash
    // sequences as plain characters, which the alert must turn into real line breaks.
    const Case cases[] = {
        {answerTable({1223, 149}, {{"4", "您的风险等级已过期\\r\\n请重新评估\\r\\n谢谢"}}, 55),
         QStringLiteral("您的风险等级已过期\n请重新评估\n谢谢")},
        {answerTable({1223, 149}, {{"3", "不显示"}}), {}},
        {answerTable({149}, {{"没有等级"}}), {}},
        {failedAnswer(), {}},
    };
    for (const Case& c : cases) {
        makeList(false);
        const std::size_t alertsBefore = h.alerts.shown().size();
        const int before = questionnaires;
        // The answer is delivered without running the function first, so this tests the answer's
        // handling alone. The 0ms step lets the deferred window or alert appear.
        h.link.answer(list->tradeindex, 129, c.answer);
        h.advance(0ms);
        if (c.alert.isEmpty()) {
            EXPECT_EQ(questionnaires, before + 1);
            EXPECT_EQ(h.alerts.shown().size(), alertsBefore);
        } else {
            EXPECT_EQ(questionnaires, before);
            ASSERT_EQ(h.alerts.shown().size(), alertsBefore + 1);
            EXPECT_EQ(h.alerts.shown().back().text, c.alert);
            // The session id of the answer, 55, is kept in the hub along with showing the alert.
            EXPECT_EQ(h.hub->inputSave.sessionID, 55u);
        }
    }
    // A time-out, or the answer to another request, shows nothing.
    makeList(false);
    const int before = questionnaires;
    // A time-out is treated differently from the failed answer above, which does open the
    // questionnaire. The second answer has a matching level but request number 130, so it is
    // ignored.
    h.link.answer(list->tradeindex, 129, timeOutAnswer());
    h.link.answer(list->tradeindex, 130, answerTable({1223}, {{"4"}}));
    h.advance(0ms);
    EXPECT_EQ(questionnaires, before);
}

TEST_F(FunctionSelectionTest, BrokerWebEntriesOpenTheirConfiguredAddressWithTheAccountEncoded) {
    makeList(false);
    // The account contains characters with a meaning in a query. Unencoded, the & would end the
    // value and start another parameter; encoded, &, = and the space become %26, %3D and %20.
    h.hub->inputSave.accout = "1000&x=1 2";
    run("在线客服");
    ASSERT_EQ(opener.hqCalls.size(), 1u);
    EXPECT_EQ(opener.hqCalls[0].code, "http://127.0.0.1/service/chat.html?khh=1000%26x%3D1%202");
    EXPECT_EQ(opener.hqCalls[0].setcode, -1);
    EXPECT_EQ(opener.hqCalls[0].typeID, 6007);
    EXPECT_EQ(opener.hqCalls[0].pareOne, -1);
    EXPECT_EQ(opener.hqCalls[0].paraTwo, -1);
    run("服务首页");
    ASSERT_EQ(opener.hqCalls.size(), 2u);
    // This entry's address is passed on as configured, without the account.
    EXPECT_EQ(opener.hqCalls[1].code, "http://127.0.0.1/service/index.html");
    EXPECT_EQ(list->serviceEntries().size(), 2u);  // the unnamed separator is no entry
}

}  // namespace
}  // namespace tradeviewstest
