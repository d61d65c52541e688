// The password page: the order of its checks, the two change requests, what a success, a
// refusal and a lost request do, and that a changed trading password is the only one the
// session accepts afterwards.
#include "TradeViewsHarness.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/LockScreen.h"

#include "shell/LeaveQuestion.h"

#include "records/YhxxInfo.h"

#include "ui/BottomLeftFrame.h"
#include "uikit/CustonTextField.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <array>

using namespace tradeviewstest;

namespace {

constexpr char kKept[] = "135790";

class PasswordViewTest : public ::testing::Test {
protected:
    PasswordViewTest() {
        EXPECT_TRUE(h.hub->EncryptJymm(kKept));
        page = std::make_unique<ETradePasswordView>(QRectF(0, 0, 900, 250), h.hub.get());
        page->onviewWillAppear();
    }

    void fill(const char* current, const char* fresh, const char* confirm) {
        page->oldPasswordText->setText(QString::fromUtf8(current));
        page->newPasswordText->setText(QString::fromUtf8(fresh));
        page->newPasswordConfirmText->setText(QString::fromUtf8(confirm));
    }
    void chooseKind(int index) {
        page->xgmmxlComboBox->setCurrentIndex(index);
        page->comboBoxSelectionDidChange(index);
    }
    std::vector<QString> alertTexts() const {
        std::vector<QString> texts;
        for (const auto& a : h.alerts.shown()) texts.push_back(a.text);
        return texts;
    }
    bool fieldsEnabled() const {
        return page->oldPasswordText->isEnabled() && page->newPasswordText->isEnabled() &&
            page->newPasswordConfirmText->isEnabled();
    }
    void answer(std::int32_t reqIndex, ParseRecv parser) {
        h.link.answer(page->tradeindex, reqIndex, std::move(parser));
    }

    TradeViewsHarness h;
    std::unique_ptr<ETradePasswordView> page;
};

TEST_F(PasswordViewTest, ChecksStopAtTheFirstFailureAndSendNothing) {
    struct Case {
        int kind;
        const char *current, *fresh, *confirm;
        const char* message;
        // The fields' texts after the refusal.
        const char *currentAfter, *freshAfter, *confirmAfter;
    };
    const Case cases[] = {
        {0, "", "1", "1", "请输入当前交易密码", "", "1", "1"},
        {0, "111111", "1", "1", "当前交易密码输入错误,请重新输入!", "", "1", "1"},
        {0, kKept, "", "1", "请输入新交易密码", kKept, "", "1"},
        {0, kKept, "246802", "", "请确认新交易密码", kKept, "246802", ""},
        {0, kKept, "abc", "ABC", "两次输入的交易密码不一致，请重新输入!", kKept, "", ""},
        {0, kKept, kKept, kKept, "新密码与旧密码一致，请重新输入!", kKept, "", ""},
        {1, "", "1", "1", "请输入当前资金密码", "", "1", "1"},
        {1, "x", "", "", "请输入新资金密码", "x", "", ""},
        {1, "x", "a", "", "请确认新资金密码", "x", "a", ""},
        {1, "x", "a", "b", "两次输入的资金密码不一致，请重新输入!", "x", "", ""},
    };
    for (const Case& c : cases) {
        h.alerts.script(platform::ui::AlertAnswer::Ok);
        chooseKind(c.kind);
        fill(c.current, c.fresh, c.confirm);
        const std::size_t before = h.alerts.shown().size();
        page->doneButton->click();
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 1) << c.message;
        EXPECT_EQ(h.alerts.shown().back().text, QString::fromUtf8(c.message));
        EXPECT_EQ(h.alerts.shown().back().title, QStringLiteral("提示"));
        EXPECT_EQ(page->oldPasswordText->text(), QString::fromUtf8(c.currentAfter)) << c.message;
        EXPECT_EQ(page->newPasswordText->text(), QString::fromUtf8(c.freshAfter)) << c.message;
        EXPECT_EQ(page->newPasswordConfirmText->text(), QString::fromUtf8(c.confirmAfter)) << c.message;
        EXPECT_TRUE(page->IsCanQueryOther());
    }
    EXPECT_TRUE(h.requests().empty());
}

TEST_F(PasswordViewTest, TheAlertsTagPutsTheFocusIntoItsField) {
    page->show();
    page->activateWindow();
    const std::pair<std::array<const char*, 3>, QWidget*> cases[] = {
        {{"", "", ""}, page->oldPasswordText},
        {{kKept, "", ""}, page->newPasswordText},
        {{kKept, "1", ""}, page->newPasswordConfirmText},
        {{kKept, "1", "2"}, page->newPasswordText},
        {{kKept, kKept, kKept}, page->newPasswordText},
    };
    for (const auto& [texts, field] : cases) {
        fill(texts[0], texts[1], texts[2]);
        page->doneButton->setFocus();
        page->doneButton->click();
        h.advance(100ms);
        EXPECT_EQ(page->focusWidget(), field) << texts[0] << "/" << texts[1] << "/" << texts[2];
    }
}

TEST_F(PasswordViewTest, EachKindSendsItsRequestAndStaysBusyUntilTheResultIsSeen) {
    fill(kKept, "246802", "246802");
    page->doneButton->click();
    chooseKind(1);
    EXPECT_EQ(page->oldPasswordLabel->text(), QStringLiteral("当前资金密码:"));
    EXPECT_EQ(page->newPasswordLabel->text(), QStringLiteral("新资金密码:"));
    EXPECT_EQ(page->newPasswordConfirmLabel->text(), QStringLiteral("确认新资金密码:"));
    EXPECT_EQ(page->newPasswordText->text(), QString());
    // Busy: the button does nothing until the first result has been dismissed.
    fill("777", "888", "888");
    page->doneButton->click();
    ASSERT_EQ(h.requests().size(), 1u);
    EXPECT_FALSE(page->IsCanQueryOther());
    EXPECT_FALSE(fieldsEnabled());
    answer(ETradePasswordView::kTradePasswordIndex, answerTable({149}, {{"ok"}}));
    h.advance(100ms);
    EXPECT_TRUE(page->IsCanQueryOther());
    EXPECT_TRUE(fieldsEnabled());
    fill("777", "888", "888");
    page->doneButton->click();

    const auto sent = h.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].reqIndex, 13);
    EXPECT_EQ(sent[0].objIndex, page->tradeindex);
    EXPECT_EQ(sent[0].function(), 106);
    EXPECT_EQ(sent[0].field("F136"), "246802");
    EXPECT_EQ(sent[0].field("F110"), "0");
    EXPECT_EQ(sent[1].reqIndex, 127);
    EXPECT_EQ(sent[1].function(), 108);
    EXPECT_EQ(sent[1].field("F135"), "777");
    EXPECT_EQ(sent[1].field("F137"), "888");
    // Both carry the session's trading password as it was kept at the time.
    EXPECT_EQ(sent[1].field("F134"), "246802");
}

TEST_F(PasswordViewTest, AChangedTradingPasswordIsTheOnlyOneAcceptedAfterwards) {
    RecordingMainView mainView;
    LockScreen lock(QRectF(0, 0, 900, 285), h.hub.get());
    lock.setTradeDelegate(&mainView);
    fill(kKept, "Ab12", "Ab12");
    QTest::keyClick(page->newPasswordConfirmText, Qt::Key_Return);
    ASSERT_EQ(h.requests().size(), 1u);
    // A change of kind while the answer is out empties the fields; the sent password stands.
    chooseKind(1);
    answer(ETradePasswordView::kTradePasswordIndex, answerTable({149}, {{"ok"}}, 91));
    EXPECT_EQ(h.hub->inputSave.sessionID, 91u);
    EXPECT_EQ(alertTexts(), std::vector<QString>{QStringLiteral("交易密码已经更改,请记住新交易密码!")});
    EXPECT_FALSE(h.hub->IsRightJymm("Ab12"));
    EXPECT_TRUE(h.hub->IsRightJymm(kKept));
    EXPECT_EQ(h.hub->GetJymmString().view(), "Ab12");

    lock.passwordText->setText(QString::fromUtf8(kKept));
    lock.doneButtonClick();
    EXPECT_TRUE(mainView.delegateCalls.empty());
    lock.passwordText->setText(QStringLiteral("Ab12"));
    lock.doneButtonClick();
    EXPECT_EQ(mainView.delegateCalls, std::vector<std::string>{"unlockButtonClick"});

    // The next change asks for the new password as the current one.
    h.advance(100ms);
    chooseKind(0);
    fill(kKept, "x1", "x1");
    page->doneButton->click();
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("当前交易密码输入错误,请重新输入!"));
    EXPECT_EQ(h.requests().size(), 1u);
}

TEST_F(PasswordViewTest, FailuresKeepThePasswordAndFreeTheForm) {
    struct Case {
        ParseRecv answer;
        std::vector<QString> alerts;
        std::uint64_t session;
    };
    ParseRecv silent = failedAnswer("-7", "重新登录中");
    silent.btipflag = false;
    silent.sessionID = 55;
    ParseRecv shown = failedAnswer("-1", "原密码错误");
    shown.sessionID = 56;
    Case cases[] = {
        {std::move(shown), {QStringLiteral("错误信息:-1原密码错误")}, 56},
        {std::move(silent), {}, 55},
        {timeOutAnswer(), {QStringLiteral("错误信息:-100接收应答超时或网络已断开")}, TradeViewsHarness::kSession},
    };
    for (Case& c : cases) {
        h.hub->inputSave.sessionID = TradeViewsHarness::kSession;
        h.link.sessionID = TradeViewsHarness::kSession;
        const std::size_t before = h.alerts.shown().size();
        fill(kKept, "246802", "246802");
        page->doneButton->click();
        ASSERT_FALSE(page->IsCanQueryOther());
        answer(ETradePasswordView::kTradePasswordIndex, std::move(c.answer));
        h.advance(100ms);
        const std::vector<QString> all = alertTexts();
        const std::vector<QString> shownNow(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(shownNow, c.alerts);
        EXPECT_TRUE(page->IsCanQueryOther());
        EXPECT_TRUE(fieldsEnabled());
        EXPECT_FALSE(h.hub->IsRightJymm(kKept));
        EXPECT_EQ(h.hub->inputSave.sessionID, c.session);
    }
}

TEST_F(PasswordViewTest, AChangeOfEitherKindIsASuccessARefusalIsNot) {
    struct Case {
        int kind;
        std::int32_t reqIndex;
        ParseRecv answer;
        QString shown;
        bool information;
    };
    Case cases[] = {
        {0, ETradePasswordView::kTradePasswordIndex, answerTable({149}, {{"ok"}}),
         QStringLiteral("交易密码已经更改,请记住新交易密码!"), true},
        {1, ETradePasswordView::kFundPasswordIndex, answerTable({149}, {{"ok"}}),
         QStringLiteral("资金密码已经更改,请记住新资金密码!"), true},
        {0, ETradePasswordView::kTradePasswordIndex, failedAnswer("-1", "原密码错误"),
         QStringLiteral("错误信息:-1原密码错误"), false},
    };
    for (Case& c : cases) {
        EXPECT_TRUE(h.hub->EncryptJymm(kKept));
        chooseKind(c.kind);
        fill(kKept, "246802", "246802");
        page->doneButton->click();
        answer(c.reqIndex, std::move(c.answer));
        h.advance(100ms);
        ASSERT_FALSE(h.alerts.shown().empty()) << c.reqIndex;
        EXPECT_EQ(h.alerts.shown().back().text, c.shown);
        EXPECT_EQ(h.alerts.shown().back().information, c.information) << c.shown.toStdString();
        EXPECT_TRUE(page->IsCanQueryOther());
    }
}

TEST_F(PasswordViewTest, ARequestThatCannotGoOutEndsTheWaitWithAFailure) {
    h.link.bneedreloginflag = true;
    fill(kKept, "246802", "246802");
    page->doneButton->click();
    h.advance(100ms);
    EXPECT_TRUE(h.requests().empty());
    EXPECT_EQ(alertTexts(), std::vector<QString>{QStringLiteral("修改密码请求未能发送,请重新登录后再试")});
    EXPECT_TRUE(page->IsCanQueryOther());
    EXPECT_TRUE(fieldsEnabled());
    EXPECT_FALSE(h.hub->IsRightJymm(kKept));
}

TEST_F(PasswordViewTest, FieldsTakeTwelveDigitsOrLettersAtMost) {
    page->show();
    QTest::keyClicks(page->newPasswordText, QStringLiteral("ab&=12.C-d9012345"));
    EXPECT_EQ(page->newPasswordText->text(), QStringLiteral("ab12Cd901234"));
    EXPECT_EQ(page->newPasswordText->echoMode(), QLineEdit::Password);
}

TEST_F(PasswordViewTest, PlacesItsControlsFromTheTop) {
    const std::pair<QWidget*, QRectF> cases[] = {
        {page->showTipsLabel, {30, 210, 500, 25}},          {page->xgmmxlComboBox, {150, 170, 120, 25}},
        {page->oldPasswordText, {150, 135, 120, 25}},       {page->newPasswordText, {150, 100, 120, 25}},
        {page->newPasswordConfirmText, {150, 65, 120, 25}}, {page->doneButton, {150, 15, 120, 25}},
    };
    for (const auto& [control, frame] : cases)
        EXPECT_EQ(platform::ui::BottomLeftFrame::frameOf(control), frame) << control->metaObject()->className();
    EXPECT_EQ(page->showTipsLabel->text(),
              QStringLiteral("您最多可以设置12位新密码,建议使用6位新密码，只允许输入0－9,a-z,A-Z"));
    EXPECT_EQ(page->xgmmxlComboBox->currentText(), QStringLiteral("交易密码"));
}

// A change given up unanswered: what the page sends next goes under a key of its own, since
// the server may still answer the one given up under the old key; a refusal of the
// connection (never written) keeps the key. The old key still reaches the page meanwhile.
TEST_F(PasswordViewTest, AChangeGivenUpSendsTheNextUnderAKeyOfItsOwn) {
    const std::int32_t first = page->tradeindex;
    ASSERT_GT(first, 0);
    answer(ETradePasswordView::kTradePasswordIndex, sentTimeOut(7));
    const std::int32_t second = page->tradeindex;
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    answer(ETradePasswordView::kTradePasswordIndex, timeOutAnswer());
    EXPECT_EQ(page->tradeindex, second);
}

// A change of either kind given up unanswered: the box says that its outcome is unknown and
// which password to try, not that it failed. The lock takes the old and the new trading
// password alike, counting neither as a wrong try, until the late answer (if one can still
// come) says which the broker holds; that answer is told, and from then on only the broker's
// password opens the lock.
TEST_F(PasswordViewTest, AChangeGivenUpIsToldUnknownAndTheLockTakesBothUntilTheLateAnswer) {
    constexpr char kFresh[] = "246802";
    struct Case {
        int kind;
        std::uint64_t serial;  // 0: the link went with the change on the wire, no late answer
        bool lateAccepted;  // the late answer's outcome, when one comes
        const char* lateText;
        // What the lock takes afterwards (the trading kind only).
        std::vector<const char*> opens;
        std::vector<const char*> refuses;
    };
    const Case cases[] = {
        {0, 31, true, "收到迟到的密码修改应答:\r交易密码已经更改,请记住新交易密码!", {kFresh}, {kKept}},
        {0,
         32,
         false,
         "收到迟到的密码修改应答:\r交易密码修改失败,原交易密码仍然有效。\r错误信息:-1原密码错误",
         {kKept},
         {kFresh}},
        {0, 0, false, nullptr, {kKept, kFresh}, {"111111"}},
        {1, 33, true, "收到迟到的密码修改应答:\r资金密码已经更改,请记住新资金密码!", {kKept}, {kFresh}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        ASSERT_TRUE(h.hub->EncryptJymm(kKept));
        h.hub->SettleJymm(false);
        RecordingMainView mainView;
        LockScreen lock(QRectF(0, 0, 900, 285), h.hub.get());
        lock.setTradeDelegate(&mainView);
        const auto opensTheLock = [&](const char* password) {
            h.alerts.script(platform::ui::AlertAnswer::Ok);
            mainView.delegateCalls.clear();
            lock.passwordText->setText(QString::fromUtf8(password));
            lock.doneButtonClick();
            h.advance(100ms);
            return mainView.delegateCalls == std::vector<std::string>{"unlockButtonClick"};
        };
        chooseKind(c.kind);
        fill(kKept, kFresh, kFresh);
        page->doneButton->click();
        const std::int32_t win = page->tradeindex;
        const std::int32_t reqIndex =
            c.kind == 0 ? ETradePasswordView::kTradePasswordIndex : ETradePasswordView::kFundPasswordIndex;
        const std::size_t before = h.alerts.shown().size();
        answer(reqIndex, sentTimeOut(c.serial));
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        const QString told = h.alerts.shown().back().text;
        const QString kind = c.kind == 0 ? QStringLiteral("交易密码") : QStringLiteral("资金密码");
        EXPECT_TRUE(told.startsWith(QStringLiteral("密码修改结果未知:修改") + kind)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("请先用新") + kind + QStringLiteral(",如提示密码错误再用原") + kind))
            << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("错误信息"))) << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("收到迟到的应答时将另行告知")), c.serial != 0) << told.toStdString();
        EXPECT_TRUE(page->IsCanQueryOther());
        if (c.kind == 0) {
            // In doubt: both open the lock, and neither counts as a wrong try.
            lock.onviewWillAppear();
            EXPECT_EQ(lock.tipsLabel->text(), LockScreen::kDoubtTips);
            EXPECT_TRUE(opensTheLock(kKept));
            EXPECT_TRUE(opensTheLock(kFresh));
            EXPECT_EQ(lock.nerrornum, 0);
            EXPECT_EQ(h.hub->jymmDoubtAccount, "10000001");
        }
        if (c.lateText) {
            ParseRecv late = c.lateAccepted ? answerTable({149}, {{"ok"}}) : failedAnswer("-1", "原密码错误");
            late.requestSerial = c.serial;
            EXPECT_TRUE(h.link.areceiver().OnLateAnswer(win, reqIndex, std::make_shared<ParseRecv>(std::move(late))));
            platform::ui::test::processEvents();
            h.advance(100ms);
            ASSERT_EQ(h.alerts.shown().size(), before + 2);
            EXPECT_EQ(h.alerts.shown().back().text, QString::fromUtf8(c.lateText));
            EXPECT_EQ(h.alerts.shown().back().information, c.lateAccepted);
            EXPECT_TRUE(h.hub->jymmDoubtAccount.empty());
        }
        lock.onviewWillAppear();
        EXPECT_EQ(lock.tipsLabel->text(), h.hub->m_jymmDoubtHash != 0 ? LockScreen::kDoubtTips : LockScreen::kTips);
        for (const char* password : c.opens) EXPECT_TRUE(opensTheLock(password)) << password;
        for (const char* password : c.refuses) EXPECT_FALSE(opensTheLock(password)) << password;
        // Requests go on carrying the password the broker is known to hold, or the old one.
        EXPECT_EQ(h.hub->GetJymmString().view(), c.opens.front());
    }
}

// A change given up whose late answer will not come any more (its link went): the box that
// promised to tell it is not left standing. The fund password's doubt has nothing else to end
// it, so the trader hears that it stays unknown and which password to try; the trading
// password's is settled by the relogin that follows, which tells it then.
TEST_F(PasswordViewTest, AChangeWhoseLateAnswerWillNotComeIsToldStillUnknown) {
    const struct {
        int kind;
        const char* told;  // nullptr: nothing more now
    } cases[] = {
        {0, nullptr},
        {1,
         "资金密码修改结果仍未知:该请求的应答已不会到达。\r原资金密码和新资金密码都可能有效:"
         "使用资金密码时请先用新资金密码,如提示密码错误再用原资金密码。"},
    };
    std::uint64_t serial = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        chooseKind(c.kind);
        fill(kKept, "246802", "246802");
        page->doneButton->click();
        const std::int32_t win = page->tradeindex;
        const std::int32_t reqIndex =
            c.kind == 0 ? ETradePasswordView::kTradePasswordIndex : ETradePasswordView::kFundPasswordIndex;
        answer(reqIndex, sentTimeOut(++serial));
        h.advance(100ms);
        const std::size_t before = h.alerts.shown().size();
        ASSERT_TRUE(h.alerts.shown().back().text.contains(QStringLiteral("收到迟到的应答时将另行告知")));
        h.link.areceiver().OnLateAnswerGone(win, reqIndex, serial);
        platform::ui::test::processEvents();
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + (c.told ? 1u : 0u));
        if (c.told) {
            EXPECT_EQ(h.alerts.shown().back().text, QString::fromUtf8(c.told));
        }
        // Once only: news of an answer the page no longer holds tells nothing.
        h.link.areceiver().OnLateAnswerGone(win, reqIndex, serial);
        platform::ui::test::processEvents();
        h.advance(100ms);
        EXPECT_EQ(h.alerts.shown().size(), before + (c.told ? 1u : 0u));
        EXPECT_TRUE(page->IsCanQueryOther());
    }
}

// The next change while one is in doubt takes either password as the current one, and the
// one typed is what the request carries; its answer in time ends the doubt.
TEST_F(PasswordViewTest, AChangeInDoubtTakesEitherPasswordAsTheCurrentOneOfTheNext) {
    fill(kKept, "246802", "246802");
    page->doneButton->click();
    answer(ETradePasswordView::kTradePasswordIndex, sentTimeOut(41));
    h.advance(100ms);
    fill("246802", "x1", "x1");
    page->doneButton->click();
    const auto sent = h.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].field("F134"), "246802");
    EXPECT_EQ(sent[1].field("F136"), "x1");
    answer(ETradePasswordView::kTradePasswordIndex, answerTable({149}, {{"ok"}}));
    h.advance(100ms);
    EXPECT_EQ(h.hub->m_jymmDoubtHash, 0u);
    EXPECT_FALSE(h.hub->IsEitherJymm(kKept));
    EXPECT_FALSE(h.hub->IsEitherJymm("246802"));
    EXPECT_TRUE(h.hub->IsEitherJymm("x1"));
}

// Two changes given up in a row, the second typed with the first's new password or with the
// original as the current one: the broker may hold any of the three, so the lock takes each,
// counting no wrong try; the second request carries the password typed.
TEST_F(PasswordViewTest, TwoChangesGivenUpInARowLeaveTheLockTakingAllThree) {
    for (const char* typed : {"246802", kKept}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(h.hub->EncryptJymm(kKept));
        h.hub->SettleJymm(false);
        const std::size_t before = h.requests().size();
        fill(kKept, "246802", "246802");
        page->doneButton->click();
        answer(ETradePasswordView::kTradePasswordIndex, sentTimeOut(61));
        h.advance(100ms);
        fill(typed, "369258", "369258");
        page->doneButton->click();
        answer(ETradePasswordView::kTradePasswordIndex, sentTimeOut(62));
        h.advance(100ms);
        const auto sent = h.requests();
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sent.back().field("F134"), typed);
        EXPECT_EQ(sent.back().field("F136"), "369258");

        RecordingMainView mainView;
        LockScreen lock(QRectF(0, 0, 900, 285), h.hub.get());
        lock.setTradeDelegate(&mainView);
        lock.onviewWillAppear();
        EXPECT_EQ(lock.tipsLabel->text(), LockScreen::kDoubtTips);
        for (const char* password : {kKept, "246802", "369258", "111111"}) {
            h.alerts.script(platform::ui::AlertAnswer::Ok);
            mainView.delegateCalls.clear();
            lock.passwordText->setText(QString::fromUtf8(password));
            lock.doneButtonClick();
            h.advance(100ms);
            EXPECT_EQ(mainView.delegateCalls == std::vector<std::string>{"unlockButtonClick"},
                      password != std::string("111111"))
                << password;
        }
        EXPECT_EQ(lock.nerrornum, 1);
    }
}

// A change given up is named by the question every way out asks until its outcome is known
// (here no pane lists the requests out): as a change in doubt with which password to try, kept
// under the account the login named though the
// broker answered it with another (a holder code's login); a late answer, or a later change
// that succeeds, ends it.
TEST_F(PasswordViewTest, AChangeInDoubtIsNamedAtAQuitUntilItsOutcomeIsKnown) {
    enum Ending { Gone, LateTaken, LateRefused, NextTaken };
    const struct {
        int kind;
        const char* loginAccount;  // what the login named; the fund account is 10000001
        Ending ending;
        bool named;  // as a change in doubt, after the ending
    } cases[] = {
        {1, "10000001", Gone, true},         {1, "10000001", LateTaken, false}, {1, "10000001", LateRefused, false},
        {1, "10000001", NextTaken, false},   {1, "A123456789", Gone, true},     {0, "A123456789", Gone, true},
        {0, "A123456789", LateTaken, false},
    };
    std::uint64_t serial = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.loginAccount << " " << c.ending);
        ASSERT_TRUE(h.hub->EncryptJymm(kKept));
        h.hub->SettleJymm(false);
        h.hub->passwordsInDoubt.clear();
        h.hub->jymmDoubtAccount.clear();
        h.hub->inputSave.accout = "10000001";
        h.hub->inputSave.strreloginaccout = c.loginAccount;
        const QString name = c.kind == 0 ? QStringLiteral("交易密码") : QStringLiteral("资金密码");
        const std::int32_t reqIndex =
            c.kind == 0 ? ETradePasswordView::kTradePasswordIndex : ETradePasswordView::kFundPasswordIndex;
        const QString doubt = QStringLiteral("\r\r") + name +
            QStringLiteral("修改结果未知(修改请求发出后未收到应答),") +
            (c.kind == 0 ? QStringLiteral("下次登录") : QStringLiteral("使用时")) + QStringLiteral("请先用新") + name +
            QStringLiteral(",如提示密码错误再用原") + name + QStringLiteral("。");
        const auto question = [&] { return QString::fromStdString(LeaveQuestion::of(h.hub.get()).text); };

        chooseKind(c.kind);
        fill(kKept, "246802", "246802");
        page->doneButton->click();
        const std::int32_t win = page->tradeindex;
        answer(reqIndex, sentTimeOut(++serial));
        h.advance(100ms);
        switch (c.ending) {
        case Gone: h.link.areceiver().OnLateAnswerGone(win, reqIndex, serial); break;
        case LateTaken:
        case LateRefused: {
            ParseRecv late = c.ending == LateTaken ? answerTable({149}, {{"ok"}}) : failedAnswer("-1", "原密码错误");
            late.requestSerial = serial;
            h.link.areceiver().OnLateAnswer(win, reqIndex, std::make_shared<ParseRecv>(std::move(late)));
            break;
        }
        case NextTaken:
            h.link.areceiver().OnLateAnswerGone(win, reqIndex, serial);
            platform::ui::test::processEvents();
            h.advance(100ms);
            fill(kKept, "369258", "369258");
            page->doneButton->click();
            answer(reqIndex, answerTable({149}, {{"ok"}}));
            break;
        }
        platform::ui::test::processEvents();
        h.advance(100ms);
        EXPECT_EQ(question().contains(doubt), c.named) << question().toStdString();
        EXPECT_EQ(LeaveQuestion::of(h.hub.get()).names, c.named);
    }
}

// Changes of the trading password given up in a row: each box says how many passwords the
// broker may hold by then and in which order to try them, and the hub counts the changes, so
// that the quit question (and the next login, from the owed file) says as much.
TEST_F(PasswordViewTest, TradingPasswordChangesGivenUpInARowAreCountedInEachBox) {
    const char* const fresh[] = {"246802", "369258", "480369"};
    const struct {
        const char* candidates;
        const char* order;
        const char* quit;
    } expected[] = {
        {"原交易密码和新交易密码都可能有效:解锁交易界面时两者均可使用;",
         "重新登录时请先用新交易密码,如提示密码错误再用原交易密码。",
         "交易密码修改结果未知(修改请求发出后未收到应答),下次登录请先用新交易密码,如提示密码错误再用原交易密码。"},
        {"原交易密码和先后2次修改设置的新交易密码共3个密码都可能有效:解锁交易界面时均可使用;",
         "重新登录时请先用最后设置的新交易密码,如提示密码错误再依次用之前各次设置的新交易密码和原交易密码。",
         "交易密码的2次修改结果均未知(修改请求发出后均未收到应答),原交易密码和先后2次修改设置的新交易密码共3个密码都可"
         "能有效,下次登录请先用最后设置的新交易密码,如提示密码错误再依次用之前各次设置的新交易密码和原交易密码。"},
        {"原交易密码和先后3次修改设置的新交易密码共4个密码都可能有效:解锁交易界面时均可使用;",
         "重新登录时请先用最后设置的新交易密码,如提示密码错误再依次用之前各次设置的新交易密码和原交易密码。",
         "交易密码的3次修改结果均未知(修改请求发出后均未收到应答),原交易密码和先后3次修改设置的新交易密码共4个密码都可"
         "能有效,下次登录请先用最后设置的新交易密码,如提示密码错误再依次用之前各次设置的新交易密码和原交易密码。"},
    };
    const char* current = kKept;
    for (std::size_t i = 0; i < std::size(fresh); ++i) {
        SCOPED_TRACE(i + 1);
        fill(current, fresh[i], fresh[i]);
        page->doneButton->click();
        answer(ETradePasswordView::kTradePasswordIndex, sentTimeOut(0));
        h.advance(100ms);
        const QString told = h.alerts.shown().back().text;
        const QString lead = QStringLiteral("。\r在结果确认之前,");
        ASSERT_TRUE(told.contains(lead)) << told.toStdString();
        EXPECT_EQ(told.mid(told.indexOf(lead) + lead.size()),
                  QString::fromUtf8(expected[i].candidates) + QString::fromUtf8(expected[i].order));
        EXPECT_EQ(h.hub->changesInDoubt({"10000001", PasswordInDoubt::Kind::Trade}), i + 1);
        const std::string quit = LeaveQuestion::of(h.hub.get()).text;
        EXPECT_TRUE(quit.ends_with(std::string("\r\r") + expected[i].quit)) << quit;
        current = fresh[i];
    }
    // Every one of them still opens the lock.
    for (const char* password : {kKept, fresh[0], fresh[1], fresh[2]}) EXPECT_TRUE(h.hub->IsEitherJymm(password));
}

// A fund password change given up is over once the broker lets through a request that carried
// the fund password (a transfer, a bank balance query): that password is the broker's, and
// which of the change's it is says whether the change took. The trader is told with the
// answer, and no way out names the change any more. A change a run before gave up left no
// hashes of its passwords: the one used is the one to keep. A refusal, or a request that
// carried no fund password, says nothing.
TEST_F(PasswordViewTest, AFundPasswordChangeInDoubtEndsWhenARequestCarryingItIsLetThrough) {
    enum By { Transfer, Balance };
    const struct {
        const char* name;
        int changes;  // given up in a row here; 0: one a run before kept
        By by;
        std::int32_t flag;  // the bank's password flag: 2 asks the bank's only
        const char* used;
        bool accepted;
        const char* told;  // after the answer's own words; nullptr: the change stays in doubt
    } cases[] = {
        {"a transfer with the new", 1, Transfer, 1, "246802", true, "资金密码修改已生效(转账时确认),请记住新资金密码!"},
        {"a transfer with the old", 1, Transfer, 3, kKept, true, "资金密码修改未生效(转账时确认),原资金密码仍然有效。"},
        {"a balance query with the new", 1, Balance, 1, "246802", true,
         "资金密码修改已生效(查询银行余额时确认),请记住新资金密码!"},
        {"two changes, the first took", 2, Transfer, 1, "246802", true,
         "资金密码第1次修改已生效,其后的修改未生效(转账时确认),请记住第1次修改设置的资金密码!"},
        {"two changes, the last took", 2, Transfer, 1, "369258", true,
         "资金密码最后一次修改已生效(转账时确认),请记住最后设置的资金密码!"},
        {"two changes, neither took", 2, Balance, 1, kKept, true,
         "资金密码的2次修改均未生效(查询银行余额时确认),原资金密码仍然有效。"},
        {"kept by a run before", 0, Transfer, 1, "246802", true,
         "此前修改资金密码的结果未知;本次转账时使用的资金密码已被券商接受,请以该资金密码为准。"},
        {"refused", 1, Transfer, 1, "246802", false, nullptr},
        {"no fund password asked", 1, Transfer, 2, "246802", true, nullptr},
    };
    const PasswordInDoubt doubt{"10000001", PasswordInDoubt::Kind::Fund};
    std::uint64_t serial = 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.hub->passwordsInDoubt.clear();
        h.hub->fundDoubtMarks.clear();
        if (c.changes == 0) h.hub->passwordsInDoubt = {doubt};
        chooseKind(1);
        const char* const typed[] = {kKept, "246802", "369258"};
        for (int i = 0; i < c.changes; ++i) {
            fill(typed[i], typed[i + 1], typed[i + 1]);
            page->doneButton->click();
            answer(ETradePasswordView::kFundPasswordIndex, sentTimeOut(++serial));
            h.advance(100ms);
        }
        ASSERT_EQ(h.hub->changesInDoubt(doubt), static_cast<std::size_t>(std::max(c.changes, 1)));

        h.hub->clientinfos->yhxxs->yhmxs = {Yhxxmx()};
        Yhxxmx& link = h.hub->clientinfos->yhxxs->yhmxs[0];
        link.yhdm = "0102";
        link.yhmc = "工商银行";
        link.yhzh = "6222000011112222";
        link.zjzh = "10000001";
        link.nzrmmflag = link.nzcmmflag = link.nyemmflag = c.flag;
        ETradeBankView bank(QRectF(0, 0, 900, 250), h.hub.get());
        bank.setNtag(c.by == Transfer ? 10 : 13);
        bank.onviewWillAppear();
        bank.zjmmText->setText(QString::fromUtf8(c.used));
        bank.yhmmText->setText(QStringLiteral("bankpw"));
        bank.zzjeText->setText(QStringLiteral("100"));
        bank.doneButton->click();
        platform::ui::test::processEvents();
        h.advance(100ms);
        ASSERT_EQ(h.requests().back().reqIndex,
                  c.by == Transfer ? ETradeBankView::kTransferIndex : ETradeBankView::kBalanceIndex);
        const std::size_t before = h.alerts.shown().size();
        const std::string said = c.by == Transfer ? "已受理" : "查询成功";
        h.link.answer(bank.tradeindex,
                      c.by == Transfer ? ETradeBankView::kTransferIndex : ETradeBankView::kBalanceIndex,
                      c.accepted ? answerTable({149}, {{said}}) : failedAnswer("-1", "资金密码错误"));
        platform::ui::test::processEvents();
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        const QString shown = h.alerts.shown().back().text;
        if (c.accepted) {
            EXPECT_EQ(shown,
                      QString::fromStdString(said) +
                          (c.told ? QStringLiteral("\r\r") + QString::fromUtf8(c.told) : QString()));
        }
        EXPECT_EQ(h.hub->passwordInDoubt(doubt), c.told == nullptr);
        EXPECT_EQ(LeaveQuestion::of(h.hub.get()).text.find("资金密码") != std::string::npos, c.told == nullptr);
        h.advance(100ms);
    }
}

}  // namespace
