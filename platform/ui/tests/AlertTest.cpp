#include "ui/Alert.h"
#include "ui/ModalScope.h"

#include "uitestsupport/ManagerHandsTheKeysOn.h"
#include "uitestsupport/QtTestApp.h"
#include "uitestsupport/StrayInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QPalette>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
};

TEST_F(AlertTest, ScriptedSinkRecordsAndAnswers) {
    ScriptedAlertSink sink;
    sink.script(AlertAnswer::Cancel);
    EXPECT_EQ(Alert::show(QStringLiteral("连接代理服务器失败!"), true), AlertAnswer::Cancel);
    EXPECT_EQ(Alert::show(QStringLiteral("second"), true), AlertAnswer::Ok);  // script ran out
    ASSERT_EQ(sink.shown().size(), 2u);
    EXPECT_EQ(sink.shown()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(sink.shown()[0].text, QStringLiteral("连接代理服务器失败!"));
    EXPECT_TRUE(sink.shown()[0].withCancel);
    EXPECT_FALSE(Alert::isShowing());
}

TEST_F(AlertTest, SinkRestoresThePreviousOneAndCountsAsModal) {
    ScriptedAlertSink outer;
    {
        struct Probe final : AlertSink {
            bool sawShowing = false;
            bool sawModal = false;
            AlertAnswer answer(const QString&, const QString&, bool) override {
                sawShowing = Alert::isShowing();
                sawModal = ModalScope::active();
                return AlertAnswer::Cancel;
            }
        } probe;
        Alert::setSink(&probe);
        EXPECT_EQ(Alert::show(QStringLiteral("x"), true), AlertAnswer::Cancel);
        EXPECT_TRUE(probe.sawShowing);
        EXPECT_TRUE(probe.sawModal);
        Alert::setSink(&outer);
    }
    EXPECT_FALSE(ModalScope::active());
    EXPECT_EQ(Alert::sink(), &outer);
}

// An object asked to go while modal runs are open (a box opened from one of its own handlers)
// stays until the last of them has closed; then it goes from the event loop.
TEST_F(AlertTest, AnObjectAskedToGoUnderAModalRunGoesOnceNoneIsOpen) {
    const QPointer<QObject> held(new QObject);
    {
        const ModalScope outer;
        {
            const ModalScope inner;
            ModalScope::deleteWhenClosed(held);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(held.isNull());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(held.isNull()) << "the outer run is still open";
    }
    EXPECT_FALSE(held.isNull()) << "not from inside the closing run's caller";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());

    // With no run open it goes from the event loop all the same, not at once.
    const QPointer<QObject> idle(new QObject);
    ModalScope::deleteWhenClosed(idle);
    EXPECT_FALSE(idle.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(idle.isNull());
}

// The on-screen alert: "提示" with "确定" and "取消", answering the button pressed.
TEST_F(AlertTest, OnScreenAlertAnswersTheButtonPressed) {
    ASSERT_EQ(Alert::sink(), nullptr);
    for (bool pressCancel : {false, true}) {
        QString title;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
            }
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == (pressCancel ? Alert::kCancel : Alert::kOk)) {
                    b->click();
                }
            }
        });
        const AlertAnswer answer = Alert::show(QStringLiteral("委托已提交"), true);
        EXPECT_EQ(answer, pressCancel ? AlertAnswer::Cancel : AlertAnswer::Ok);
        EXPECT_EQ(title, QStringLiteral("提示"));
        EXPECT_TRUE(buttons.contains(QStringLiteral("确定")));
        EXPECT_TRUE(buttons.contains(QStringLiteral("取消")));
    }
}

// A success carries the information icon and "确定" alone; everything else the warning icon.
TEST_F(AlertTest, SuccessesShowTheInformationIconOthersTheWarning) {
    ASSERT_EQ(Alert::sink(), nullptr);
    for (bool success : {true, false}) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            box->buttons().front()->click();
        });
        if (success)
            Alert::inform(QStringLiteral("委托已提交"));
        else
            Alert::show(QStringLiteral("委托失败"));
        EXPECT_EQ(icon, success ? QMessageBox::Information : QMessageBox::Warning);
        EXPECT_EQ(buttons, QStringList{Alert::kOk});
    }
    ScriptedAlertSink sink;
    Alert::inform(QStringLiteral("撤单已提交!"));
    Alert::show(QStringLiteral("撤单失败!"));
    ASSERT_EQ(sink.shown().size(), 2u);
    EXPECT_TRUE(sink.shown()[0].information);
    EXPECT_EQ(sink.shown()[0].title, Alert::kTitle);
    EXPECT_FALSE(sink.shown()[1].information);
}

// A text that ends in line breaks (an order's confirmation ends with several) shows without
// them: no empty band stands between its last line and the buttons.
TEST_F(AlertTest, TrailingLineBreaksLeaveNoEmptyBandAboveTheButtons) {
    ASSERT_EQ(Alert::sink(), nullptr);
    const QString text = QStringLiteral("请确认以下信息:\r\r操作类别:   买入\r委托数量:   100股");
    const std::function<void(const QString&)> boxes[] = {
        [](const QString& t) { Alert::show(QStringLiteral("交易确认"), t, true, nullptr); },
        [](const QString& t) { Alert::inform(t); },
        [](const QString& t) {
            Alert::ask(QStringLiteral("提示"), t, {QStringLiteral("是"), QStringLiteral("否")});
        },
    };
    for (const auto& open : boxes) {
        int heights[2] = {};
        QString shown;
        for (int i = 0; i < 2; ++i) {
            QTimer::singleShot(0, [&, i] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                heights[i] = box->height();
                shown = box->text();
                box->buttons().front()->click();
            });
            open(i == 0 ? text : text + QStringLiteral("\r\r\r\r\r\r"));
        }
        EXPECT_EQ(shown, text);
        EXPECT_EQ(heights[1], heights[0]);
    }
}

// A notice returns at once and stays on screen without being modal, so the program's timers
// and connections go on while nobody answers it; its handle closes it.
TEST_F(AlertTest, ANoticeStaysOnScreenWithoutHoldingTheProgram) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget window;
    const QPointer<QWidget> shown = Alert::notice(Alert::kTitle, QStringLiteral("正在重新连接"), &window);
    ASSERT_FALSE(shown.isNull());
    auto* box = qobject_cast<QMessageBox*>(shown.data());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(Alert::isShowing());
    EXPECT_FALSE(ModalScope::active());
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), Alert::kTitle);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), Alert::kOk);

    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());  // gone with its window once closed

    ScriptedAlertSink sink;
    EXPECT_TRUE(Alert::notice(Alert::kTitle, QStringLiteral("x")).isNull());
    ASSERT_EQ(sink.shown().size(), 1u);
    EXPECT_TRUE(sink.shown()[0].notice);
    EXPECT_FALSE(sink.shown()[0].information);
}

// A notice over a small window with long paths in it stands within the window: the box would
// size itself to a set width whatever the window, and a path never wraps at a space.
TEST_F(AlertTest, ANoticeStandsWithinTheWindowItIsOver) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget window;
    window.setGeometry(100, 100, 320, 200);
    window.show();
    // A path of the user's data folder, as the program names it, with no space to wrap at.
    const QString path = QDir::homePath() +
        QStringLiteral("/.local/share/vemo_macosx/Library/Caches/duvidid/HYZQ/udata/"
                       "hqdata/gridcellparam.arch.corrupt");
    const QPointer<QWidget> shown =
        Alert::notice(Alert::kTitle, QStringLiteral("设置文件已损坏，无法读出，已另存为：\n%1\n%1").arg(path), &window);
    ASSERT_FALSE(shown.isNull());
    const QRect box = shown->frameGeometry();
    EXPECT_TRUE(box.left() >= window.frameGeometry().left() && box.right() <= window.frameGeometry().right())
        << "box " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << " over a window "
        << window.width() << " wide";
    auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the wrapped text is whole";
    // The box lays itself out anew, at once and after a change of appearance (a request to
    // lay out sizes the box to its set width again): it stays within the window.
    QCoreApplication::processEvents();
    EXPECT_LE(shown->frameGeometry().right(), window.frameGeometry().right()) << "once the box is laid out";
    shown->setStyleSheet(QStringLiteral("QLabel { color: #dddddd; }"));
    QCoreApplication::postEvent(shown, new QEvent(QEvent::LayoutRequest));
    QCoreApplication::processEvents();
    const QRect restyled = shown->frameGeometry();
    EXPECT_TRUE(restyled.left() >= window.frameGeometry().left() && restyled.right() <= window.frameGeometry().right())
        << "restyled box " << restyled.x() << " " << restyled.width() << " wide";
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An alert that waits for its answer stands within the window it is over too, once laid out.
TEST_F(AlertTest, AnAlertStandsWithinTheWindowItIsOver) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget window;
    window.setGeometry(100, 100, 320, 200);
    window.show();
    const QString path = QDir::homePath() + QStringLiteral("/.local/share/vemo_macosx/Library/Caches/duvidid");
    QRect box;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        QCoreApplication::postEvent(shown, new QEvent(QEvent::LayoutRequest));
        QCoreApplication::processEvents();
        box = shown->frameGeometry();
        shown->buttons().first()->click();
    });
    Alert::show(QStringLiteral("另一个终端正在使用本用户的数据目录：\n%1\n本次启动将退出。").arg(path), false, &window);
    EXPECT_TRUE(box.left() >= window.frameGeometry().left() && box.right() <= window.frameGeometry().right())
        << "box " << box.x() << " " << box.width() << " wide over a window " << window.width() << " wide";
}

// A question with buttons of its own answers the index of the one pressed; Escape is the
// second button.
TEST_F(AlertTest, AQuestionAnswersTheIndexOfItsButton) {
    ASSERT_EQ(Alert::sink(), nullptr);
    const std::vector<QString> buttons = {QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("退出交易")};
    for (int press : {0, 2, -1}) {
        SCOPED_TRACE(press);
        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons()) seen << b->text();
            if (press < 0) {
                box->reject();  // Escape
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == buttons[static_cast<std::size_t>(press)]) b->click();
        });
        EXPECT_EQ(Alert::ask(QStringLiteral("连接确认"), QStringLiteral("下一个?"), buttons), press < 0 ? 1 : press);
        EXPECT_EQ(seen.size(), 3);
    }

    ScriptedAlertSink sink;
    sink.scriptChoice(2);
    EXPECT_EQ(Alert::ask(QStringLiteral("连接确认"), QStringLiteral("x"), buttons), 2);
    EXPECT_EQ(Alert::ask(QStringLiteral("连接确认"), QStringLiteral("y"), buttons), 0);  // script ran out
    ASSERT_EQ(sink.shown().size(), 2u);
    EXPECT_EQ(sink.shown()[0].title, QStringLiteral("连接确认"));
    EXPECT_EQ(sink.shown()[0].buttons, buttons);
}

// A box opens under the pointer, its "确定" often where the button that opened it was: for a
// moment after it shows it takes no click or key, so that the second click of a double-click
// on that button, or a click or Return that follows the Return that opened it, answers
// nothing. A held key's repeats it never takes. Once the moment is over it answers as ever.
TEST_F(AlertTest, ABoxTakesNoClickOrKeyForAMomentAfterItShows) {
    ASSERT_EQ(Alert::sink(), nullptr);
    test::FakeMainLoop loop;
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Opening {
        const char* name;
        std::function<void()> open;
    };
    const Opening openings[] = {
        {"a question",
         [&] { Alert::show(QStringLiteral("交易确认"), QStringLiteral("请确认以下信息"), true, &window); }},
        {"a question of its own buttons",
         [&] {
             Alert::ask(Alert::kTitle, QStringLiteral("下一个?"), {QStringLiteral("是"), QStringLiteral("否")},
                        &window);
         }},
        {"a box that tells", [&] { Alert::show(QStringLiteral("委托已提交,合同号是3"), false, &window); }},
        {"a success", [&] { Alert::inform(QStringLiteral("密码修改成功"), &window); }},
    };
    for (const Opening& opening : openings) {
        for (const test::StrayInput& stray : test::strayInputs()) {
            SCOPED_TRACE(std::string(opening.name) + ", " + stray.name);
            bool openAfterStray = false;
            bool openAfterHeld = false;
            bool answeredAfter = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                loop.advance(120ms);
                stray.input(*box, *box->defaultButton());
                openAfterStray = box->isVisible();
                if (!openAfterStray) return;
                loop.advance(Alert::kUnreadGuard);
                // Held on past the moment, as long as the desktop repeats it.
                if (stray.held) {
                    loop.advance(3s);
                    stray.input(*box, *box->defaultButton());
                }
                openAfterHeld = box->isVisible();
                if (!openAfterHeld) return;
                test::clickOnButton(box->defaultButton());
                answeredAfter = !box->isVisible();
                if (!answeredAfter) box->reject();
            });
            opening.open();
            EXPECT_TRUE(openAfterStray);
            EXPECT_TRUE(openAfterHeld) << "answered by a held key's repeat";
            EXPECT_TRUE(answeredAfter);
        }
    }
}

// A confirmation opened by Return, the key held for seconds: its repeats, long after the box's
// first moment, confirm nothing; the key up, a Return pressed again is taken at once.
TEST_F(AlertTest, AHeldReturnConfirmsNoBoxItOpened) {
    ASSERT_EQ(Alert::sink(), nullptr);
    test::FakeMainLoop loop;
    QLineEdit field;
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    std::vector<AlertAnswer> answers;
    QObject::connect(&field, &QLineEdit::returnPressed, [&] {
        answers.push_back(Alert::show(QStringLiteral("交易确认"), QStringLiteral("请确认以下信息"), true, &field));
    });
    bool openWhileHeld = false;
    bool answeredAtOnce = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (const auto by : {100ms, 560ms, 1000ms, 1500ms}) {
            loop.advance(by);
            test::heldKeyRepeats(*box, Qt::Key_Return, QStringLiteral("\r"));
        }
        openWhileHeld = box->isVisible();
        if (!openWhileHeld) return;
        QTest::keyRelease(test::keysOf(*box), Qt::Key_Return);
        QTest::keyPress(test::keysOf(*box), Qt::Key_Return);
        answeredAtOnce = !box->isVisible();
        if (!answeredAtOnce) box->reject();
    });
    QTest::keyPress(&field, Qt::Key_Return);
    EXPECT_TRUE(openWhileHeld) << "confirmed by the held key";
    EXPECT_TRUE(answeredAtOnce);
    EXPECT_EQ(answers, std::vector<AlertAnswer>{AlertAnswer::Ok});
}

// A key pressed in a guarded window after its first moment repeats there as anywhere (an arrow
// or a letter held); the same key's repeats without its press there, held from before, do not.
TEST_F(AlertTest, AKeyPressedInAGuardedWindowRepeatsButOneHeldFromBeforeDoesNot) {
    test::FakeMainLoop loop;
    QWidget window;
    auto* field = new QLineEdit(&window);
    Alert::guardUnread(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->setFocus();
    loop.advance(600ms);
    test::heldKeyRepeats(window, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(field->text(), QString()) << "a key held from before the window showed";
    QTest::simulateEvent(field, true, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false);
    test::heldKeyRepeats(window, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(field->text(), QStringLiteral("aaaa"));
    QTest::simulateEvent(field, false, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false);
    test::heldKeyRepeats(window, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(field->text(), QStringLiteral("aaaa")) << "repeats after the key went up";
}

// A timer firing inside the modal alert runs (Qt keeps timers going); a caller guards with
// ModalScope so that its handler does not open a second alert.
TEST_F(AlertTest, TimersFireDuringAlertsAndCallersCanGuard) {
    int alertsOpened = 0;
    bool timerRan = false;
    auto report = [&] {
        if (ModalScope::active()) {
            return;  // an alert is open: do not stack another
        }
        ++alertsOpened;
        Alert::show(QStringLiteral("接收应答超时或网络已断开"));
    };
    QTimer::singleShot(0, [&] {
        timerRan = true;
        report();  // arrives while the first alert is open
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->buttons().first()->click();
        }
    });
    report();
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(alertsOpened, 1);
}

// Two alerts open at once (a notice left on screen, then a box, then a box over that box)
// each sit beside the one under them, never exactly over it.
TEST_F(AlertTest, AnAlertOpenedOverAnotherSitsBesideIt) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget window;
    window.resize(800, 600);
    window.show();
    const QPointer<QWidget> notice = Alert::notice(Alert::kTitle, QStringLiteral("与交易服务器的连接已中断"), &window);
    ASSERT_FALSE(notice.isNull());
    QPoint first, second;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        first = box->pos();
        QTimer::singleShot(0, [&] {
            auto* over = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(over, nullptr);
            second = over->pos();
            over->buttons().first()->click();
            box->buttons().first()->click();
        });
        Alert::show(QStringLiteral("收到迟到的委托应答"), false, &window);
    });
    Alert::show(QStringLiteral("错误信息:-100,接收应答超时或网络已断开"), false, &window);
    EXPECT_NE(first, notice->pos());
    EXPECT_NE(second, first);
    EXPECT_EQ(first - notice->pos(), second - first);  // the same step each time
    notice->close();
}

// A notice opened over the window the user is in takes the keys: Return and Escape answer it,
// not the window behind, which has them again once it has gone.
TEST_F(AlertTest, ANoticeTakesTheKeysAndGivesThemBackOnceAnswered) {
    ASSERT_EQ(Alert::sink(), nullptr);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        QWidget window;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QPointer<QWidget> notice =
            Alert::notice(Alert::kTitle, QStringLiteral("设置文件无法读取，本次运行使用默认值"), &window);
        ASSERT_FALSE(notice.isNull());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 1000));
        QTest::keyClick(QGuiApplication::focusWindow(), key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull() || !notice->isVisible(); }, 1000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 1000));
        if (notice) notice->close();
    }
}

// The window a notice stands over gives way to another while the notice waits (the login
// window to the main window): the notice moves over the new one, in front, with the keys.
TEST_F(AlertTest, ANoticeMovesOverTheWindowThatTakesThePlaceOfItsOwn) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget login;
    login.setGeometry(300, 200, 400, 300);
    login.show();
    const QPointer<QWidget> notice = Alert::notice(Alert::kTitle, QStringLiteral("“记住账号”未能保存。"), &login);
    ASSERT_FALSE(notice.isNull());
    QWidget main;
    main.setGeometry(0, 0, 1200, 800);
    login.hide();
    main.show();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice && notice->parentWidget() == &main; }, 1000));
    ASSERT_FALSE(notice.isNull());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 1000));
    EXPECT_TRUE(main.frameGeometry().contains(notice->frameGeometry())) << "over the main window";
    notice->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Once a box closed by Return has gone, the keys are where the user is left, whatever the
// platform does by itself (the offscreen one, like a desktop without a window manager, hands
// them to no window): the window the box stood over, or the box under it.
TEST_F(AlertTest, TheKeysGoBackToWhereTheUserIsLeftOnceABoxCloses) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget window;
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A box takes keys once it has been up a moment.
    test::FakeMainLoop loop;
    const auto answerByReturn = [&loop] {
        QTimer::singleShot(0, [&loop] {
            loop.advance(Alert::kUnreadGuard);
            if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Return);
        });
    };
    answerByReturn();
    Alert::inform(QStringLiteral("委托已提交,合同号1"), &window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 1000));

    QPointer<QWidget> under;
    bool underHadTheKeys = false;
    QTimer::singleShot(0, [&] {
        under = QApplication::activeModalWidget();
        answerByReturn();
        Alert::show(QStringLiteral("收到迟到的委托应答"), false, &window);
        underHadTheKeys = QTest::qWaitFor([&] { return under && QApplication::activeWindow() == under; }, 1000);
        loop.advance(Alert::kUnreadGuard);
        if (under) QTest::keyClick(under, Qt::Key_Escape);
    });
    Alert::ask(Alert::kTitle, QStringLiteral("你确定要退出交易系统吗？"), {Alert::kOk, Alert::kCancel}, &window);
    EXPECT_TRUE(underHadTheKeys) << "the box under the one closed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 1000));
}

// Two notices over one window, the one in front answered by Return: the other has the keys
// next, not the window under both, also when a window manager hands that window the keys as
// the box goes; once both have gone the window has them.
TEST_F(AlertTest, TheNoticeStillOpenTakesTheKeysBeforeTheWindowUnderIt) {
    ASSERT_EQ(Alert::sink(), nullptr);
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "with a window manager" : "without one");
        QWidget window;
        window.resize(800, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QPointer<QWidget> under = Alert::notice(Alert::kTitle, QStringLiteral("记住的账号无法读取"), &window);
        const QPointer<QWidget> front = Alert::notice(Alert::kTitle, QStringLiteral("设置文件无法读取"), &window);
        ASSERT_TRUE(under && front);
        for (const QPointer<QWidget>& notice : {front, under}) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 1000));
            if (windowManager) new platform::ui::test::ManagerHandsTheKeysOn(notice, &window);
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return notice.isNull() || !notice->isVisible(); }, 1000));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 1000));
    }
}

// A window manager may hand the keys, as a box closes, to the window under it although a box
// still open shuts that window out: they go on to that box, the one the user has to answer.
TEST_F(AlertTest, TheKeysGoToTheBoxStillOpenNotToAWindowItShutsOut) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget window;
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    test::FakeMainLoop loop;  // a box takes keys once it has been up a moment
    QPointer<QWidget> under;
    bool underHadTheKeys = false;
    QTimer::singleShot(0, [&] {
        under = QApplication::activeModalWidget();
        QTimer::singleShot(0, [&] {
            auto* over = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(over, nullptr);
            // As the window manager would once the box goes.
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 1000));
            over->buttons().first()->click();
        });
        Alert::show(QStringLiteral("交易登录已结束"), false, &window);
        underHadTheKeys = QTest::qWaitFor([&] { return under && QApplication::activeWindow() == under; }, 1000);
        loop.advance(Alert::kUnreadGuard);
        if (under) QTest::keyClick(under, Qt::Key_Escape);
    });
    Alert::ask(Alert::kTitle, QStringLiteral("请确认以下信息"), {Alert::kOk, Alert::kCancel}, &window);
    EXPECT_TRUE(underHadTheKeys);
}

// A window that goes (the fast order window the idle lock closes) takes the question open over
// it with it, declined, and the keys go to the notice opened meanwhile (the lock's), not to a
// window behind it. A box over it that only tells something stays to be read, unless what it
// tells went too (the window's trade session ended).
TEST_F(AlertTest, AQuestionOverAWindowThatGoesIsDeclinedWithIt) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget main;
    main.setGeometry(0, 0, 1000, 700);
    main.show();
    QWidget fast;
    fast.setGeometry(300, 200, 250, 240);
    fast.show();
    fast.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fast));

    for (const bool tellingToo : {false, true}) {
        SCOPED_TRACE(tellingToo ? "what it tells goes too" : "what it tells stays");
        bool tellingStayed = false;
        QTimer::singleShot(0, [&] {
            const QPointer<QWidget> telling = QApplication::activeModalWidget();
            Alert::dismissOver(&fast, tellingToo);
            tellingStayed = telling && telling->isVisible();
            if (auto* box = qobject_cast<QMessageBox*>(telling.data())) box->buttons().first()->click();
        });
        Alert::show(QStringLiteral("委托结果未知"), false, &fast);
        EXPECT_EQ(tellingStayed, !tellingToo);
    }

    QPointer<QWidget> notice;
    QTimer::singleShot(0, [&] {
        const QPointer<QWidget> question = QApplication::activeModalWidget();
        // Left open, it is confirmed a second later: the test fails rather than waits.
        QTimer::singleShot(1000, [question] {
            if (auto* box = qobject_cast<QMessageBox*>(question.data())) box->buttons().first()->click();
        });
        Alert::dismissOver(&fast);
        fast.close();
        notice =
            Alert::notice(Alert::kTitle, QStringLiteral("交易已锁定,闪电下单窗口已关闭,其中的委托未发送。"), &main);
        // As a window manager may once the question goes, or as a window system that has not
        // told the notice active yet leaves the keys: with the window under both.
        main.activateWindow();
    });
    EXPECT_EQ(Alert::show(Alert::kTitle, QStringLiteral("请确认以下信息"), true, &fast), AlertAnswer::Cancel);
    ASSERT_FALSE(notice.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == notice; }, 1000));
    notice->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The boxes a part of a window asked for (the trading pane's) go when what they belong to ends
// (its session): a question is declined; a box that told something is told again, led as the
// ended one's, over the window that follows (the login window), not behind it to show again
// later. A box another part of the window asked for stays.
TEST_F(AlertTest, TheBoxesAPartAskedForGoWhenItEnds) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget main;
    main.setGeometry(0, 0, 1000, 700);
    auto* pane = new QWidget(&main);
    auto* page = new QWidget(pane);
    auto* quotes = new QWidget(&main);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const QString lead = QStringLiteral("以下为已结束的交易登录中的提示:\r");
    enum class Kind { telling, success, question };
    const struct {
        const char* name;
        Kind kind;
        QWidget* asker;
        bool goes;
    } cases[] = {
        {"a box the page asked for", Kind::telling, page, true},
        {"a success the page told", Kind::success, page, true},
        {"a question of the pane", Kind::question, pane, true},
        {"a box of the quotes", Kind::telling, quotes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget login;
        login.setGeometry(300, 200, 400, 300);
        bool stayed = false;
        QString retold;
        bool retoldAsSuccess = false;
        const QWidget* retoldOver = nullptr;
        QTimer::singleShot(0, [&] {
            const QPointer<QWidget> open = QApplication::activeModalWidget();
            Alert::closeAskedWithin(pane, lead);
            login.setWindowModality(Qt::ApplicationModal);
            login.show();
            stayed = open && open->isVisible();
            if (auto* box = qobject_cast<QMessageBox*>(open.data()); box && box->isVisible())
                box->buttons().first()->click();
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                retold = box->text();
                retoldAsSuccess = box->icon() == QMessageBox::Information;
                retoldOver = box->parentWidget();
                box->buttons().first()->click();
            });
        });
        const QString text = QStringLiteral("转账未能发送:与交易服务器的连接已中断");
        if (c.kind == Kind::question)
            EXPECT_EQ(Alert::show(Alert::kTitle, QStringLiteral("请确认以下信息"), true, c.asker), AlertAnswer::Cancel);
        else if (c.kind == Kind::success)
            Alert::inform(text, c.asker);
        else
            Alert::show(text, false, c.asker);
        QTest::qWait(0);
        EXPECT_EQ(stayed, !c.goes);
        EXPECT_EQ(retold, c.goes && c.kind != Kind::question ? lead + text : QString());
        EXPECT_EQ(retoldAsSuccess, c.kind == Kind::success && c.goes);
        if (!retold.isEmpty()) {
            EXPECT_EQ(retoldOver, &login);
        }
        login.close();
    }
}

// A box asked over a window that a box open now shuts out (the refused relogin's over the main
// window while the fast order window's box waits) stands over the open one: a window manager
// raises a box's parent with it, and would bury the window the user is in. Over its own window
// a box stands over that window, beside a box open there.
TEST_F(AlertTest, ABoxOverAWindowShutOutStandsOverTheBoxOpenNow) {
    ASSERT_EQ(Alert::sink(), nullptr);
    QWidget main;
    main.setGeometry(0, 0, 1000, 700);
    main.show();
    QWidget fast;
    fast.setGeometry(300, 200, 250, 240);
    fast.show();
    struct Case {
        const char* name;
        QWidget* askedOver;
        bool overTheOpenBox;
    };
    for (const Case& c : {Case{"over the main window", &main, true}, Case{"over its own window", &fast, false}}) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> open;
        const QWidget* openBox = nullptr;  // compared only: the box is gone once answered
        QWidget* stoodOver = nullptr;
        QTimer::singleShot(0, [&] {
            open = QApplication::activeModalWidget();
            openBox = open.data();
            QTimer::singleShot(0, [&] {
                QWidget* box = QApplication::activeModalWidget();
                stoodOver = box ? box->parentWidget() : nullptr;
                if (auto* b = qobject_cast<QMessageBox*>(box)) b->buttons().first()->click();
            });
            Alert::show(QStringLiteral("交易服务器已不再接受本次登录,请重新登录交易系统!"), false, c.askedOver);
            if (auto* b = qobject_cast<QMessageBox*>(open.data())) b->buttons().first()->click();
        });
        Alert::show(QStringLiteral("委托结果未知"), false, &fast);
        ASSERT_NE(openBox, nullptr);
        EXPECT_EQ(stoodOver, c.overTheOpenBox ? openBox : c.askedOver);
    }
}

// A box draws its own edge, which shows where it ends without a window manager's frame, in the
// light and the dark palette: the edge stands apart from the box's ground.
TEST_F(AlertTest, ABoxWithoutAWindowManagerShowsItsEdge) {
    ASSERT_EQ(Alert::sink(), nullptr);
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    for (const QPalette& palette : {before, dark}) {
        QApplication::setPalette(palette);
        QImage shot;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shot = box->grab().toImage();
            box->buttons().first()->click();
        });
        Alert::show(QStringLiteral("委托已提交,合同号1"), false, nullptr);
        ASSERT_FALSE(shot.isNull());
        const QColor ground = palette.color(QPalette::Window);
        const int y = shot.height() / 2;
        for (const QPoint edge : {QPoint(0, y), QPoint(shot.width() - 1, y), QPoint(shot.width() / 2, 0),
                                  QPoint(shot.width() / 2, shot.height() - 1)})
            EXPECT_NE(shot.pixelColor(edge), ground) << edge.x() << "," << edge.y();
    }
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace platform::ui
