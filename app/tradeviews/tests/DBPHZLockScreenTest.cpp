// The collateral-transfer login panel: the check it sends, what a success, a refusal and an
// empty answer do, and how it keeps the ordinary account's password.
#include "LockPanelFixture.h"

#include "tradeviews/DBPHZLockScreen.h"
#include "tradeviews/UnsentRequest.h"

#include "quote/RequestCodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>

using namespace lockpaneltest;
using namespace std::chrono_literals;

namespace {

using Holders = std::vector<std::map<std::string, std::string>>;

std::string holderTable(const std::vector<std::vector<std::string>>& rows) {
    return tradeserver::TradeAnswers::table(static_cast<std::int32_t>(rows.size()),
                                            {{123, "股东代码"}, {121, "资金账号"}, {125, "账号类别"}, {173, "席位"}},
                                            rows);
}

class DBPHZLockScreenTest : public ::testing::Test {
protected:
    DBPHZLockScreenTest() {
        panel = new DBPHZLockScreen(QRectF(f.host.rect()), &f.hub, &f.host);
        panel->setTradeDelegate(&f.delegate);
    }

    // An answer as the connection delivers it in a turn of the loop; what the panel leaves to
    // the window system's loop after that turn (its box) runs then.
    void deliver(std::int32_t reqIndex, const std::string& text, std::uint64_t session = 77) {
        f.comm.areceiver().OnReceive(panel->tradeindex, reqIndex, f.answer(text, session));
        platform::ui::test::processEvents();
    }
    const PanelRequest& onlyRequest() const {
        EXPECT_EQ(f.comm.sent.size(), 1u);
        return f.comm.sent.back();
    }

    LockPanelFixture f;
    DBPHZLockScreen* panel = nullptr;
};

TEST_F(DBPHZLockScreenTest, ShowsRightOfTheFunctionTreeOnlyWhileTheLoginIsDue) {
    f.hub.clientinfos->m_DBPHZblocking = false;
    EXPECT_FALSE(panel->showOver(&f.host));
    EXPECT_TRUE(panel->isHidden());
    f.hub.clientinfos->m_DBPHZblocking = true;
    ASSERT_TRUE(panel->showOver(&f.host));
    EXPECT_EQ(panel->geometry(), QRect(200, 0, 700, 285));
    const double y0 = 0.6f * 285.0f;
    EXPECT_EQ(panel->ptGDDMText->geometry(), QRectF(350, 285 - y0 - 30, 130, 30).toRect());
    EXPECT_EQ(panel->passwordText->geometry(), QRectF(350, 285 - (y0 - 40) - 30, 130, 30).toRect());
    EXPECT_EQ(panel->nameLabel1->geometry(), QRectF(230, 285 - y0 - 30, 120, 30).toRect());
    EXPECT_EQ(panel->hintLabel->text(), QStringLiteral("可以无需输入账号和密码，直接点击确定进入下一步操作"));
}

TEST_F(DBPHZLockScreenTest, EmptyFieldsSendTheCheckWithEmptyAccountAndPassword) {
    ASSERT_GT(panel->tradeindex, 0);
    panel->doneButton->click();
    const PanelRequest& r = onlyRequest();
    EXPECT_EQ(r.reqIndex, jyreq::kCollateralLogin);
    EXPECT_EQ(r.objIndex, panel->tradeindex);
    EXPECT_NE(r.text.find("FuncID=1122&F110=7&F113=1&F298=&F158=&"), std::string::npos) << r.text;
    EXPECT_TRUE(f.alerts.shown().empty());
}

TEST_F(DBPHZLockScreenTest, TheAccountTakesDigitsOnlyAndNeitherFieldCanAddARequestField) {
    QTest::keyClicks(panel->ptGDDMText, QStringLiteral("12a&=F3 4"));
    EXPECT_EQ(panel->ptGDDMText->text(), QStringLiteral("1234"));
    // A text put in past the keyboard is cut down to its digits as well.
    panel->ptGDDMText->setText(QStringLiteral("5&F120=6"));
    panel->passwordText->setText(QStringLiteral("pw"));
    panel->doneButton->click();
    const PanelRequest& r = onlyRequest();
    EXPECT_NE(r.text.find("F298=51206&F158=pw&"), std::string::npos) << r.text;
    EXPECT_EQ(f.hub.saveDate.DBPHZ_dfkhh, "51206");
    // Answered, so that the button takes the next press.
    deliver(jyreq::kCollateralLogin, tradeserver::TradeAnswers::message("1", "-1", "普通账号密码错误"));
    ASSERT_EQ(f.alerts.shown().size(), 1u);

    // A password that would end its pair is refused, not sent changed.
    panel->passwordText->setText(QStringLiteral("a&F134=x"));
    panel->doneButton->click();
    EXPECT_EQ(f.comm.sent.size(), 1u);
    ASSERT_EQ(f.alerts.shown().size(), 2u);
    EXPECT_EQ(f.alerts.shown()[1].text, QStringLiteral("密码不能包含“&”或“=”!"));
}

TEST_F(DBPHZLockScreenTest, ThePasswordIsKeptOnlyInProtectedForm) {
    panel->passwordText->setText(QStringLiteral("246810"));
    panel->doneButton->click();
    ASSERT_TRUE(f.hub.saveDate.DBPHZ_dfmm.has_value());
    const Bytes& stored = *f.hub.saveDate.DBPHZ_dfmm;
    const std::string kept(stored.begin(), stored.end());
    EXPECT_EQ(kept.find("246810"), std::string::npos);
    EXPECT_EQ(f.hub.GetDBPHZmmString().view(), "246810");
    // The trade logout wipes it with the rest of the collateral-transfer login.
    f.hub.bexitsysflag = true;
    f.hub.logoutTrade();
    EXPECT_TRUE(f.hub.GetDBPHZmmString().empty());
    EXPECT_TRUE(f.hub.saveDate.DBPHZ_dfkhh.empty());
}

TEST_F(DBPHZLockScreenTest, ReturnInThePasswordFieldSendsTheCheck) {
    f.host.show();
    panel->passwordText->setText(QStringLiteral("1"));
    QTest::keyClick(panel->passwordText, Qt::Key_Return);
    EXPECT_EQ(onlyRequest().reqIndex, jyreq::kCollateralLogin);
}

TEST_F(DBPHZLockScreenTest, ASuccessKeepsTheOrdinaryHoldersAndGivesTheBodyBack) {
    ASSERT_TRUE(panel->showOver(&f.host));
    panel->doneButton->click();
    deliver(jyreq::kCollateralLogin, holderTable({{"A100", "9001", "1", "S1"}, {"0200", "9001", "0", "S2"}}), 91);
    const Holders expected = {{{"gddm", "A100"}, {"zjzh", "9001"}, {"zhlb", "1"}, {"xw", "S1"}},
                              {{"gddm", "0200"}, {"zjzh", "9001"}, {"zhlb", "0"}, {"xw", "S2"}}};
    EXPECT_EQ(f.hub.gddmDBPHZ, expected);
    EXPECT_FALSE(f.hub.clientinfos->m_DBPHZblocking);
    EXPECT_EQ(f.delegate.calls, (std::vector<std::string>{"DBPHZunlock", "DBPHZinputGDDM"}));
    EXPECT_EQ(f.hub.inputSave.sessionID, 91u);
    EXPECT_TRUE(f.alerts.shown().empty());
}

TEST_F(DBPHZLockScreenTest, ASecondSuccessReplacesTheHolders) {
    deliver(jyreq::kCollateralLogin, holderTable({{"A100", "9001", "1", "S1"}, {"0200", "9001", "0", "S2"}}));
    deliver(jyreq::kCollateralLogin, holderTable({{"A300", "9002", "1", "S3"}}));
    const Holders expected = {{{"gddm", "A300"}, {"zjzh", "9002"}, {"zhlb", "1"}, {"xw", "S3"}}};
    EXPECT_EQ(f.hub.gddmDBPHZ, expected);
}

TEST_F(DBPHZLockScreenTest, ARefusalShowsTheServersTextAndKeepsThePanel) {
    f.host.show();
    QApplication::setActiveWindow(&f.host);
    ASSERT_TRUE(panel->showOver(&f.host));
    panel->ptGDDMText->setText(QStringLiteral("9001"));
    panel->passwordText->setText(QStringLiteral("0"));
    panel->doneButton->click();
    deliver(jyreq::kCollateralLogin, tradeserver::TradeAnswers::message("1", "-1", "普通账号密码错误"));
    ASSERT_EQ(f.alerts.shown().size(), 1u);
    EXPECT_EQ(f.alerts.shown()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(f.alerts.shown()[0].text, QStringLiteral("普通账号密码错误"));
    EXPECT_TRUE(f.hub.clientinfos->m_DBPHZblocking);
    EXPECT_TRUE(f.delegate.calls.empty());
    EXPECT_TRUE(panel->shownOver());
    EXPECT_EQ(panel->ptGDDMText->text(), QStringLiteral("9001"));
    // The refused password goes, and its field takes the focus for the next one.
    EXPECT_TRUE(panel->passwordText->text().isEmpty());
    panel->doneButton->setFocus();
    f.fake.advance(100ms);
    EXPECT_TRUE(panel->passwordText->hasFocus());
    // Each press sends a new check.
    panel->doneButton->click();
    EXPECT_EQ(f.comm.sent.size(), 2u);
}

// On a slow broker the check stays out a while: the button says so and takes no second
// press (nor does Return); whatever answer comes gives it back. A time-out names the check
// that had no answer, where the connection's own words name nothing.
TEST_F(DBPHZLockScreenTest, TheCheckOutShowsABusyButtonAndItsTimeOutIsNamed) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<ParseRecv>()> answer;
        const char* told;  // nullptr: no box
    } cases[] = {
        {"time-out",
         [] {
             auto p = std::make_shared<ParseRecv>();
             p->setFailure("T", "-100", "接收应答超时或网络已断开");
             return p;
         },
         "担保品划转的普通账号登录超时:未能及时收到证券系统的应答(接收应答超时或网络已断开)。\r"
         "请稍后再点击“确定”重试。"},
        {"refusal", [this] { return f.answer(tradeserver::TradeAnswers::message("1", "-1", "普通账号密码错误")); },
         "普通账号密码错误"},
        {"success",
         [this] {
             return f.answer(holderTable({{"A100", "9001", "1", "S1"}}));
         },
         nullptr},
    };
    f.host.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t sent = f.comm.sent.size(), shown = f.alerts.shown().size();
        panel->passwordText->setText(QStringLiteral("1"));
        panel->doneButton->click();
        ASSERT_EQ(f.comm.sent.size(), sent + 1);
        EXPECT_EQ(panel->doneButton->text(), QStringLiteral("正在登录…"));
        EXPECT_FALSE(panel->doneButton->isEnabled());
        panel->doneButtonClick();
        panel->getEnter(DBPHZLockScreen::kPasswordTag);
        EXPECT_EQ(f.comm.sent.size(), sent + 1);

        f.comm.areceiver().OnReceive(panel->tradeindex, jyreq::kCollateralLogin, c.answer());
        platform::ui::test::processEvents();
        EXPECT_EQ(panel->doneButton->text(), QStringLiteral("确定"));
        EXPECT_TRUE(panel->doneButton->isEnabled());
        if (c.told) {
            ASSERT_EQ(f.alerts.shown().size(), shown + 1);
            EXPECT_EQ(f.alerts.shown().back().text, QString::fromUtf8(c.told));
        } else {
            EXPECT_EQ(f.alerts.shown().size(), shown);
        }
    }
}

// While the link waits for a new login the check cannot go, and no answer will come to end
// it: the button is never left saying "正在登录…", and the trader hears why nothing went.
TEST_F(DBPHZLockScreenTest, ACheckTheLinkCannotTakeLeavesTheButtonReady) {
    f.host.show();
    f.comm.bneedreloginflag = true;
    panel->passwordText->setText(QStringLiteral("1"));
    panel->doneButton->click();
    platform::ui::test::processEvents();
    EXPECT_TRUE(f.comm.sent.empty());
    EXPECT_EQ(panel->doneButton->text(), QStringLiteral("确定"));
    EXPECT_TRUE(panel->doneButton->isEnabled());
    ASSERT_EQ(f.alerts.shown().size(), 1u);
    EXPECT_EQ(f.alerts.shown().back().text, QString::fromUtf8(UnsentRequest::kLinkDownText));

    f.comm.bneedreloginflag = false;
    panel->doneButton->click();
    EXPECT_EQ(f.comm.sent.size(), 1u);
}

TEST_F(DBPHZLockScreenTest, AnAnswerWithoutRowsOrForAnotherRequestChangesNothingButTheHolders) {
    f.hub.gddmDBPHZ = {{{"gddm", "OLD"}}};
    // The headings line ends with its line break, or the parser takes it for a row.
    deliver(jyreq::kCollateralLogin, holderTable({}) + "\r\n");
    EXPECT_TRUE(f.hub.gddmDBPHZ.empty());
    EXPECT_TRUE(f.hub.clientinfos->m_DBPHZblocking);
    deliver(jyreq::kHolders, holderTable({{"A100", "9001", "1", "S1"}}));
    EXPECT_TRUE(f.hub.gddmDBPHZ.empty());
    EXPECT_TRUE(f.delegate.calls.empty());
    EXPECT_TRUE(f.alerts.shown().empty());
}

TEST_F(DBPHZLockScreenTest, AfterObservingEndsNoRefusalIsShown) {
    panel->removeObservers();
    deliver(jyreq::kCollateralLogin, tradeserver::TradeAnswers::message("1", "-1", "x"));
    EXPECT_TRUE(f.alerts.shown().empty());
}

}  // namespace
