// The trading lock panel: shown only while trading is locked, unlocked only by the session's
// trading password, the fifth wrong entry in a row ends the trade session.
#include "LockPanelFixture.h"

#include "tradeviews/LockScreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lockpaneltest;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh fixture, so it starts locked, with 135790 as the kept password and a
// wrong-entry count of zero. The tests reach into the panel's own fields and buttons, and read the
// outcome from two recorders in f: the boxes shown and the delegate calls.
class LockScreenTest : public ::testing::Test {
protected:
    LockScreenTest() {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(f.hub.EncryptJymm("135790"));
        // Locked by default: showOver() refuses while this flag is false, so tests that show the
        // panel rely on it.
        f.hub.clientinfos->m_blocking = true;
        panel = new LockScreen(QRectF(f.host.rect()), &f.hub, &f.host);
        panel->setTradeDelegate(&f.delegate);
    }

    // One whole attempt without key events or focus, so it also works in tests that never show the
    // host. click() presses an enabled button even when it is hidden, and it does not move the
    // focus, which the focus tests depend on.
    void enter(const QString& text) {
        panel->passwordText->setText(text);
        panel->doneButton->click();
    }

    // Holds the hub, host, delegate and recorders that the panel points to, so it has to be built
    // before the constructor body makes the panel.
    LockPanelFixture f;
    LockScreen* panel = nullptr;
};

TEST_F(LockScreenTest, ShowsOverTheWholeHostOnlyWhileTradingIsLocked) {
    // Qt holds back a hidden widget's resize event until it is shown. With the host visible, the
    // resize further down is delivered within the call and the geometry can be checked straight
    // after it.
    f.host.show();
    f.hub.clientinfos->m_blocking = false;
    // Refusing is reported by the return value and leaves the panel hidden, so a caller can ask
    // without checking the lock first.
    EXPECT_FALSE(panel->showOver(&f.host));
    EXPECT_FALSE(panel->shownOver());
    EXPECT_TRUE(panel->isHidden());

    f.hub.clientinfos->m_blocking = true;
    EXPECT_TRUE(panel->showOver(&f.host));
    EXPECT_TRUE(panel->shownOver());
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->geometry(), f.host.rect());
    // It follows the pane's size, and lays its controls out again (bottom-left frames).
    f.host.resize(1200, 300);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 1200, 300));
    // T is 180, measured from the bottom edge. Qt counts from the top, so top = height - bottom -
    // own height: the label gets 300 - 180 - 30 = 90, the field 300 - 150 - 30 = 120 and the close
    // button 300 - 110 - 30 = 160. The field is centred, (1200 - 200) / 2 = 500, and the button's
    // right edge at 700 meets the field's.
    const double T = 0.6f * 300.0f;
    EXPECT_EQ(panel->tipsLabel->geometry(), QRectF(0, 300 - T - 30, 1200, 30).toRect());
    EXPECT_EQ(panel->passwordText->geometry(), QRectF(500, 300 - (T - 30) - 30, 200, 30).toRect());
    EXPECT_EQ(panel->closeButton->geometry(), QRectF(640, 300 - (T - 70) - 30, 60, 30).toRect());
    EXPECT_EQ(panel->tipsLabel->text(), QStringLiteral("交易界面已锁定，请输入交易密码解锁。"));

    panel->leave();
    EXPECT_FALSE(panel->shownOver());
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(LockScreenTest, FourWrongEntriesCountDownAndTheFifthEndsTheSession) {
    ASSERT_TRUE(panel->showOver(&f.host));
    // Each wrong entry must empty the field and raise the count by exactly one, from 1 to 4,
    // without telling the delegate anything.
    for (int i = 0; i < 4; ++i) {
        enter(QStringLiteral("111111"));
        EXPECT_TRUE(panel->passwordText->text().isEmpty()) << i;
        EXPECT_EQ(panel->nerrornum, i + 1);
    }
    EXPECT_TRUE(f.delegate.calls.empty());
    EXPECT_TRUE(f.hub.clientinfos->m_blocking);

    enter(QStringLiteral("222222"));
    // The number in the text is five minus the count after the entry: the first leaves 4, the
    // fourth leaves 1. The fifth has a text of its own instead of offering 0 tries.
    const std::vector<QString> expected = {
        QStringLiteral("密码输入错误,请重新输入(您还有4次尝试机会)!"),
        QStringLiteral("密码输入错误,请重新输入(您还有3次尝试机会)!"),
        QStringLiteral("密码输入错误,请重新输入(您还有2次尝试机会)!"),
        QStringLiteral("密码输入错误,请重新输入(您还有1次尝试机会)!"),
        QStringLiteral("您输入密码的错误次数超过5次,请重新登录!"),
    };
    EXPECT_EQ(f.alertTexts(), expected);
    // None of these boxes offers a choice, so the session's end after the fifth entry cannot be
    // cancelled.
    for (const auto& a : f.alerts.shown()) {
        EXPECT_EQ(a.title, QStringLiteral("提示"));
        EXPECT_FALSE(a.withCancel);
    }
    EXPECT_EQ(f.delegate.calls, std::vector<std::string>{"close"});
    // The count is cleared when the session ends, so a later lock does not begin with its tries
    // used up.
    EXPECT_EQ(panel->nerrornum, 0);
    // The fifth entry stays in the field; the session is over anyway.
    EXPECT_EQ(panel->passwordText->text(), QStringLiteral("222222"));
}

TEST_F(LockScreenTest, TheRightPasswordAfterFourWrongOnesUnlocksAndTheCountStartsAgain) {
    ASSERT_TRUE(panel->showOver(&f.host));
    // 13579 is the kept password without its last digit, so a comparison that stopped at the
    // shorter text would unlock here.
    for (int i = 0; i < 4; ++i) enter(QStringLiteral("13579"));
    enter(QStringLiteral("135790"));
    // Four boxes for five entries: the right password unlocks without a message.
    EXPECT_EQ(f.alerts.shown().size(), 4u);
    EXPECT_EQ(f.delegate.calls, std::vector<std::string>{"unlock"});
    EXPECT_FALSE(f.hub.clientinfos->m_blocking);
    EXPECT_EQ(panel->nerrornum, 0);
    EXPECT_TRUE(panel->passwordText->text().isEmpty());

    // Locked again by hand on the same panel. One wrong entry now reports 4 tries left, which it
    // could not do if the four earlier ones still counted.
    f.hub.clientinfos->m_blocking = true;
    enter(QStringLiteral("x"));
    EXPECT_EQ(f.alerts.shown().back().text, QStringLiteral("密码输入错误,请重新输入(您还有4次尝试机会)!"));
}

// An empty entry never unlocks, nor does anything while the session keeps no password. An
// empty entry is asked for, and costs none of the five tries.
TEST_F(LockScreenTest, NothingUnlocksWithoutAKeptPasswordOrWithAnEmptyEntry) {
    struct Case {
        const char* kept;
        const char* typed;
        std::int32_t tries;  // counted
        const char* told;
    };
    for (const Case c : {Case{"135790", "", 0, "请输入交易密码"}, Case{"", "", 0, "请输入交易密码"},
                         Case{"", "x", 1, "密码输入错误,请重新输入(您还有4次尝试机会)!"}}) {
        // The cases share one panel and one recorder, so calls, count, kept password and lock are
        // all set afresh. Without this a case would be judged by what the one before it left
        // behind.
        f.delegate.calls.clear();
        panel->nerrornum = 0;
        f.hub.inputSave.releasePassword();
        ASSERT_TRUE(f.hub.EncryptJymm(c.kept));
        f.hub.clientinfos->m_blocking = true;
        enter(QString::fromUtf8(c.typed));
        EXPECT_TRUE(f.delegate.calls.empty()) << c.kept << "/" << c.typed;
        EXPECT_TRUE(f.hub.clientinfos->m_blocking);
        EXPECT_EQ(panel->nerrornum, c.tries);
        // Boxes pile up over the cases, so the latest one is read, not a fixed index.
        EXPECT_EQ(f.alerts.shown().back().text, QString::fromUtf8(c.told));
    }
}

TEST_F(LockScreenTest, ReturnInThePasswordFieldActsAsDone) {
    f.host.show();
    ASSERT_TRUE(panel->showOver(&f.host));
    panel->passwordText->setText(QStringLiteral("135790"));
    // The key goes to the field itself and the done button is never touched, so the unlock can
    // only come from the field's handling of Return.
    QTest::keyClick(panel->passwordText, Qt::Key_Return);
    EXPECT_EQ(f.delegate.calls, std::vector<std::string>{"unlock"});
    EXPECT_FALSE(f.hub.clientinfos->m_blocking);

    f.hub.clientinfos->m_blocking = true;
    panel->passwordText->setText(QStringLiteral("1"));
    // Qt gives the keypad's Enter a key code of its own, apart from Return, so it needs its own
    // check. A count of 1 shows that the wrong entry was really judged.
    QTest::keyClick(panel->passwordText, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(panel->nerrornum, 1);
}

TEST_F(LockScreenTest, CancelHidesThePaneAndKeepsTheWrongEntryCount) {
    ASSERT_TRUE(panel->showOver(&f.host));
    enter(QStringLiteral("1"));
    enter(QStringLiteral("2"));
    panel->cancelButton->click();
    // Cancel only reports "min" to the delegate; the lock flag stays set. The delegate here merely
    // records the call, so the test takes the panel down itself with leave().
    EXPECT_EQ(f.delegate.calls, std::vector<std::string>{"min"});
    EXPECT_TRUE(f.hub.clientinfos->m_blocking);
    // The pane shows the panel again when it is shown again; the count went on.
    panel->leave();
    // Showing the panel again must not reset the count, or hiding it would buy five new tries. Two
    // entries before and one after make three, hence 2 left.
    ASSERT_TRUE(panel->showOver(&f.host));
    enter(QStringLiteral("3"));
    EXPECT_EQ(f.alerts.shown().back().text, QStringLiteral("密码输入错误,请重新输入(您还有2次尝试机会)!"));
}

TEST_F(LockScreenTest, QuitAsksFirstAndOnlyConfirmationEndsTheSession) {
    ASSERT_TRUE(panel->showOver(&f.host));
    enter(QStringLiteral("1"));
    // The scripted Cancel answers one box. The second press of the close button has no script and
    // gets the recorder's default, which confirms.
    f.alerts.script(platform::ui::AlertAnswer::Cancel);
    panel->closeButton->click();
    // The first box is the wrong entry's message and the second is the quit question, so the
    // question is read at index 1.
    ASSERT_EQ(f.alerts.shown().size(), 2u);
    EXPECT_EQ(f.alerts.shown()[1].text, QStringLiteral("你确定要退出交易系统吗？"));
    EXPECT_TRUE(f.alerts.shown()[1].withCancel);
    EXPECT_TRUE(f.delegate.calls.empty());
    // Declining changes nothing: the one wrong entry still counts and the panel stays up.
    // Confirming below is what clears the count.
    EXPECT_EQ(panel->nerrornum, 1);
    EXPECT_TRUE(panel->shownOver());

    panel->closeButton->click();
    EXPECT_EQ(f.delegate.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(panel->nerrornum, 0);
}

// The server refuses the session while the 退出 question (or the fifth wrong entry's box) is
// open: the link is logged out under the box, and the box that tells of that end takes the
// trader to the login. 确定 then leaves nothing a second time.
TEST_F(LockScreenTest, ABoxAnsweredAfterTheSessionEndedUnderItLeavesNothingAgain) {
    // Stands in for the installed sink and runs a callback while the box counts as open, that is,
    // inside answer(), before the panel gets its Ok. The earlier sink is remembered on
    // construction and put back on destruction, so these objects must end in reverse order of
    // their making.
    class EndingSink final : public platform::ui::AlertSink {
    public:
        explicit EndingSink(std::function<void()> whileOpen)
            : previous_(platform::ui::Alert::sink()), whileOpen_(std::move(whileOpen)) {
            platform::ui::Alert::setSink(this);
        }
        ~EndingSink() override { platform::ui::Alert::setSink(previous_); }
        EndingSink(const EndingSink&) = delete;
        EndingSink& operator=(const EndingSink&) = delete;
        platform::ui::AlertAnswer answer(const QString&, const QString&, bool) override {
            // The callback is taken out of the member before it runs, so it happens once even if
            // it opens another box; later boxes are just answered Ok.
            if (whileOpen_) std::exchange(whileOpen_, {})();
            return platform::ui::AlertAnswer::Ok;
        }

    private:
        platform::ui::AlertSink* previous_;
        std::function<void()> whileOpen_;
    };
    ASSERT_TRUE(panel->showOver(&f.host));
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "退出" : "the fifth wrong entry");
        f.delegate.calls.clear();
        // The round before logged the link out, so it is logged in again for this one.
        f.comm.m_blogout = false;
        f.comm.tradeLoginFlag = 1;
        // These entries still go to the fixture's own recorder. They use up the counted tries, so
        // the single entry made under EndingSink is the one that would end the session.
        if (!quit)
            for (int i = 0; i < LockScreen::kCountedTries; ++i) enter(QStringLiteral("1"));
        const EndingSink sink([this] { f.comm.logout(); });
        if (quit)
            panel->closeButton->click();
        else
            enter(QStringLiteral("1"));
        // Proves that a box was opened and the logout ran under it. Without this, the empty call
        // list below would also pass if the button had done nothing.
        EXPECT_TRUE(f.comm.m_blogout);
        EXPECT_TRUE(f.delegate.calls.empty());
    }
}

// By keys alone: Tab from the field to a button and Return (or Enter) presses it, as Space
// does; a held key's repeats press nothing more.
TEST_F(LockScreenTest, ReturnOnAFocusedButtonPressesIt) {
    f.host.show();
    // A widget has the keyboard focus only while its window is the active one, so the host is
    // activated before the focus is moved.
    QApplication::setActiveWindow(&f.host);
    ASSERT_TRUE(panel->showOver(&f.host));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        f.delegate.calls.clear();
        panel->cancelButton->setFocus();
        QTest::keyPress(panel->cancelButton, key);
        // The last argument marks the event as an auto-repeat, as a held key sends it. It comes
        // between press and release, and still a single "min" may be recorded.
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(panel->cancelButton, &repeat);
        QTest::keyRelease(panel->cancelButton, key);
        EXPECT_EQ(f.delegate.calls, std::vector<std::string>{"min"});
    }
    const std::size_t shown = f.alerts.shown().size();
    panel->closeButton->setFocus();
    QTest::keyClick(panel->closeButton, Qt::Key_Return);
    ASSERT_EQ(f.alerts.shown().size(), shown + 1);
    EXPECT_EQ(f.alerts.shown().back().text, QStringLiteral("你确定要退出交易系统吗？"));
}

TEST_F(LockScreenTest, AWrongEntryPutsTheFocusBackAfterATenthOfASecond) {
    f.host.show();
    QApplication::setActiveWindow(&f.host);
    ASSERT_TRUE(panel->showOver(&f.host));
    enter(QStringLiteral("1"));
    // The focus is moved away on purpose, so that its return can only be the panel's delayed step.
    // On the fake clock nothing has happened at 99 ms, and one more millisecond makes the 100.
    panel->doneButton->setFocus();
    f.fake.advance(99ms);
    EXPECT_FALSE(panel->passwordText->hasFocus());
    f.fake.advance(1ms);
    EXPECT_TRUE(panel->passwordText->hasFocus());
}

// What the lock shows while its box says the password was wrong: an empty field, which has
// the keys again once the box is closed, so that the next attempt is typed and sent with
// Return and nothing else.
class FieldWhileTheBoxIsOpen final : public platform::ui::AlertSink {
public:
    explicit FieldWhileTheBoxIsOpen(const QLineEdit& field) : field_(field), previous_(platform::ui::Alert::sink()) {
        platform::ui::Alert::setSink(this);
    }
    ~FieldWhileTheBoxIsOpen() override { platform::ui::Alert::setSink(previous_); }
    platform::ui::AlertAnswer answer(const QString&, const QString&, bool) override {
        // answer() runs in the middle of the attempt, so this is the field as the trader would see
        // it behind the box, not as it is afterwards.
        texts.push_back(field_.text());
        return platform::ui::AlertAnswer::Ok;
    }
    std::vector<QString> texts;

private:
    // A reference, read anew at each box; the field must outlive this sink.
    const QLineEdit& field_;
    platform::ui::AlertSink* previous_;
};

TEST_F(LockScreenTest, AWrongEntryIsGoneBeforeItsBoxAndTheKeysComeBackToTheField) {
    f.host.show();
    QApplication::setActiveWindow(&f.host);
    ASSERT_TRUE(panel->showOver(&f.host));
    ASSERT_TRUE(panel->passwordText->hasFocus());
    FieldWhileTheBoxIsOpen box(*panel->passwordText);
    QTest::keyClicks(panel->passwordText, QStringLiteral("13579"));
    QTest::keyClick(panel->passwordText, Qt::Key_Return);
    // One box, and the field was already empty when it opened. Checking only after the press could
    // not tell clearing before the box from clearing after it.
    EXPECT_EQ(box.texts, std::vector<QString>{QString()});
    EXPECT_TRUE(panel->passwordText->text().isEmpty());
    f.fake.advance(100ms);
    EXPECT_TRUE(panel->passwordText->hasFocus());
    // The keys go to whichever widget has the focus, not to the field by name, so the unlock below
    // works only if the focus really came back.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("135790"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(f.delegate.calls, std::vector<std::string>{"unlock"});
    EXPECT_EQ(box.texts.size(), 1u);
}

TEST_F(LockScreenTest, TheUnlockCheckCountsAsTradingActivity) {
    // Zero makes any recorded time count as later. A wrong entry is used, so the check itself is
    // activity whether or not it unlocks.
    f.hub.m_nlastopertime = 0;
    enter(QStringLiteral("1"));
    EXPECT_GT(f.hub.m_nlastopertime, 0);
}

}  // namespace
