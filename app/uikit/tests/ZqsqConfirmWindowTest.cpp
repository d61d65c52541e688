#include "uikit/ZqsqConfirmView.h"
#include "uikit/ZqsqConfirmWindow.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"
#include "uitestsupport/StrayInput.h"

#include "ui/Alert.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace etrade;
using namespace std::chrono_literals;

namespace {

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

class ZqsqConfirmWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        token = center.addObserver(ZqsqConfirm::kNotification, [this](const platform::Notification& n) {
            ++posted;
            sender = n.sender;
        });
    }

    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Runs the window modally while `script` works its controls from inside the run, once
    // `after` has gone by since it showed (the moment it takes no input, unless told); the run
    // must end by itself (a guard ends a run that hangs and fails the test).
    void runModal(ZqsqConfirmWindow& window, const std::function<void()>& script,
                  std::chrono::milliseconds after = platform::ui::Alert::kUnreadGuard) {
        bool guardFired = false;
        QTimer::singleShot(0, &window, [this, after, &script] {
            loop.advance(after);
            script();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &window, [&] {
            guardFired = true;
            window.windowWillClose();
        });
        guard.start(3000);
        window.RunModal();
        EXPECT_FALSE(guardFired) << "the modal run did not end";
    }

    platform::ui::test::FakeMainLoop loop;  // the clock of the moment the window takes no input
    platform::NotificationCenter center;
    platform::ObserverToken token;
    int posted = 0;
    const void* sender = nullptr;
};

TEST_F(ZqsqConfirmWindowTest, HostsAreTitledClosableAndTheViewFillsThem) {
    struct Case {
        std::unique_ptr<ZqsqConfirmWindow> (*make)(platform::NotificationCenter&);
        const char* title;
    };
    for (const Case& c : {Case{&ZqsqConfirmWindow::initWithMyWindow2, "合约展期客户须知"},
                          Case{&ZqsqConfirmWindow::initWithMyWindow3, "公告"}}) {
        SCOPED_TRACE(c.title);
        auto window = c.make(center);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(window->size(), QSize(490, 282));
        EXPECT_EQ(window->mainView2()->geometry(), window->rect());
        EXPECT_TRUE(window->windowFlags() & Qt::WindowTitleHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window->m_bmodalflag);
        window->close();
    }
}

TEST_F(ZqsqConfirmWindowTest, ExtensionNoticeEnablesConfirmOnlyWhileTicked) {
    auto window = ZqsqConfirmWindow::initWithMyWindow2(center);
    ZqsqConfirmView* view = window->mainView2();
    view->ShowInfo();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    loop.advance(platform::ui::Alert::kUnreadGuard);

    EXPECT_EQ(view->m_texttip()->toPlainText().toStdString(), ZqsqConfirm::extensionNoticeText());
    EXPECT_TRUE(view->m_texttip()->isReadOnly());
    EXPECT_TRUE(view->m_bcheckread()->isVisible());
    EXPECT_TRUE(view->m_bokbut()->isVisible());
    EXPECT_TRUE(view->m_bcancelbut()->isEnabled());
    EXPECT_FALSE(view->m_bokbut()->isEnabled());

    // Clicking the disabled confirm does nothing.
    click(view->m_bokbut());
    EXPECT_EQ(posted, 0);
    EXPECT_TRUE(window->isVisible());

    for (bool on : {true, false, true, false}) {
        click(view->m_bcheckread());
        EXPECT_EQ(view->m_bcheckread()->isChecked(), on);
        EXPECT_EQ(view->m_bokbut()->isEnabled(), on);
    }
    window->close();
}

TEST_F(ZqsqConfirmWindowTest, ConfirmPostsOnceAndEndsTheRun) {
    auto window = ZqsqConfirmWindow::initWithMyWindow2(center);
    ZqsqConfirmView* view = window->mainView2();
    view->ShowInfo();
    bool visibleAtPost = true;
    const platform::ObserverToken watch = center.addObserver(
        ZqsqConfirm::kNotification, [&](const platform::Notification&) { visibleAtPost = window->isVisible(); });
    runModal(*window, [&] {
        click(view->m_bcheckread());
        click(view->m_bokbut());
        click(view->m_bokbut());  // a second click while the run ends
    });
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(sender, &view->confirm());
    EXPECT_FALSE(visibleAtPost);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->m_bmodalflag);
}

TEST_F(ZqsqConfirmWindowTest, CancelAndTheCloseBoxPostNothing) {
    struct Case {
        const char* name;
        std::function<void(ZqsqConfirmWindow&)> end;
    };
    const Case cases[] = {
        {"cancel", [](ZqsqConfirmWindow& w) { click(w.mainView2()->m_bcancelbut()); }},
        {"ticked then cancel",
         [](ZqsqConfirmWindow& w) {
             click(w.mainView2()->m_bcheckread());
             click(w.mainView2()->m_bcancelbut());
         }},
        {"close box", [](ZqsqConfirmWindow& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = ZqsqConfirmWindow::initWithMyWindow2(center);
        window->mainView2()->ShowInfo();
        runModal(*window, [&] { c.end(*window); });
        EXPECT_EQ(posted, 0);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->m_bmodalflag);
    }
}

TEST_F(ZqsqConfirmWindowTest, PlainNoticeShowsOnlyTheOneButton) {
    auto window = ZqsqConfirmWindow::initWithMyWindow3(center);
    window->setWindowTitle(QString::fromUtf8(ZqsqConfirmWindow::kPlainNoticeRetitle));
    ZqsqConfirmView* view = window->mainView2();
    view->ShowQsNotify("今日交易所有新的公告,请留意。");
    bool shownAsExpected = false;
    runModal(*window, [&] {
        shownAsExpected = !view->m_bcheckread()->isVisible() && !view->m_bokbut()->isVisible() &&
            view->m_bcancelbut()->isVisible() && view->m_bcancelbut()->text() == QString::fromUtf8("确 定") &&
            view->m_texttip()->isReadOnly() &&
            view->m_texttip()->toPlainText() == QString::fromUtf8("今日交易所有新的公告,请留意。");
        click(view->m_bcancelbut());
    });
    EXPECT_TRUE(shownAsExpected);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("提示"));
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(window->isVisible());
}

// It opens over what the user was clicking or typing in: as the program's boxes, for a moment
// it takes no click or key, and a held key's repeats never; then its answer is taken at once.
TEST_F(ZqsqConfirmWindowTest, TakesNoStrayInputAsItOpens) {
    for (const platform::ui::test::StrayInput& stray : platform::ui::test::strayInputs()) {
        SCOPED_TRACE(stray.name);
        auto window = ZqsqConfirmWindow::initWithMyWindow3(center);
        ZqsqConfirmView* view = window->mainView2();
        view->ShowQsNotify("今日交易所有新的公告,请留意。");
        QPushButton* answer = view->m_bcancelbut();  // its one button, "确 定"
        bool openAfterStray = false;
        bool openAfterHeld = false;
        runModal(
            *window,
            [&] {
                answer->setFocus();
                stray.input(*window, *answer);
                openAfterStray = window->isVisible();
                if (!openAfterStray) return;
                loop.advance(platform::ui::Alert::kUnreadGuard);
                // Held on past the moment, as long as the desktop repeats it.
                if (stray.held) {
                    loop.advance(3s);
                    stray.input(*window, *answer);
                }
                openAfterHeld = window->isVisible();
                if (openAfterHeld) platform::ui::test::clickOnButton(answer);
            },
            120ms);
        EXPECT_TRUE(openAfterStray);
        EXPECT_TRUE(openAfterHeld) << "answered by a held key's repeat";
        EXPECT_FALSE(window->isVisible());
    }
}

}  // namespace
