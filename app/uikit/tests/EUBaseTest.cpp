#include "uikit/EUBase.h"
#include "uikit/QorWindowController.h"

#include "quote/EComm.h"
#include "quote/CodeTables.h"
#include "quote/EGetData.h"
#include "quote/HubClocks.h"
#include "quote/HubSites.h"
#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/TradeRequests.h"

#include "foundation/MainLoop.h"
#include "ui/ModalScope.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace etrade;

namespace {

class EUBaseTest : public ::testing::Test {
protected:
    platform::MainLoop loop;
    EComm comm{loop};
    EGetData hub{&comm, nullptr, loop};
};

struct QuotePane : EUBase {
    using EUBase::EUBase;
    int answers = 0;
    std::int32_t lastReqid = 0, lastFunc = 0;
    void OnReceiveData(std::int32_t reqid, std::int32_t funcId, const HqResultData&) override {
        ++answers;
        lastReqid = reqid;
        lastFunc = funcId;
    }
    using EUBase::OnReceiveData;
};

TEST_F(EUBaseTest, PaneMadeWithTheHubIsRegisteredAndPaintsBlack) {
    QuotePane first(QRectF(0, 0, 40, 30), &hub);
    QuotePane second(QRectF(0, 0, 40, 30), &hub);
    EXPECT_GE(first.windindex, 1);
    EXPECT_EQ(second.windindex, first.windindex + 1);
    EXPECT_TRUE(first.drawFlag);
    EXPECT_EQ(first.eGetData(), &hub);
    EXPECT_EQ(first.geometry(), QRect(0, 0, 40, 30));

    HqResultData answer;
    answer.resultStat = 1;
    comm.areceiver().OnReceive(second.windindex, 4600, 7, answer);
    EXPECT_EQ(second.answers, 1);
    EXPECT_EQ(second.lastReqid, 4600);
    EXPECT_EQ(second.lastFunc, 7);
    EXPECT_EQ(first.answers, 0);

    QImage image = platform::ui::test::blankImage(40, 30);
    first.render(&image);
    EXPECT_EQ(platform::ui::test::countColour(image, image.rect(), Qt::black), 40 * 30);
}

TEST_F(EUBaseTest, PaneMadeFromAFrameIsNotRegisteredAndDrawsNothing) {
    EUBase pane(QRectF(0, 0, 20, 20));
    EXPECT_EQ(pane.windindex, 0);
    EXPECT_FALSE(pane.drawFlag);
    pane.setEGetData(&hub);
    EXPECT_EQ(pane.windindex, 0);  // still not registered
    QImage image = platform::ui::test::blankImage(20, 20, Qt::white);
    pane.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(platform::ui::test::countColour(image, image.rect(), Qt::black), 0);
}

TEST_F(EUBaseTest, PaneReachesEachSideOfItsHubOrOnlyTheSidesItWasGiven) {
    EUBase pane(QRectF(0, 0, 20, 20), &hub);
    EXPECT_EQ(pane.quoteRequests(), static_cast<QuoteRequests*>(&hub));
    EXPECT_EQ(pane.tradeRequests(), static_cast<TradeRequests*>(&hub));
    EXPECT_EQ(pane.codeTables(), static_cast<CodeTables*>(&hub));
    EXPECT_EQ(pane.hubClocks(), static_cast<HubClocks*>(&hub));
    EXPECT_EQ(pane.hubState(), static_cast<HubState*>(&hub));
    EXPECT_EQ(pane.hubSites(), static_cast<HubSites*>(&hub));

    HubState state;
    pane.setHubSides({.state = &state});
    EXPECT_EQ(pane.hubState(), &state);
    EXPECT_EQ(pane.eGetData(), nullptr);
    EXPECT_EQ(pane.quoteRequests(), nullptr);
    EXPECT_EQ(pane.tradeRequests(), nullptr);
    EXPECT_EQ(pane.codeTables(), nullptr);
    EXPECT_EQ(pane.hubClocks(), nullptr);
    EXPECT_EQ(pane.hubSites(), nullptr);

    pane.setEGetData(nullptr);
    EXPECT_EQ(pane.hubState(), nullptr);
    EXPECT_EQ(pane.quoteRequests(), nullptr);
}

TEST_F(EUBaseTest, DestroyedPaneIsNotCalledAndTradeDefaultAnswersTrue) {
    std::int32_t index = 0;
    {
        QuotePane pane(QRectF(0, 0, 10, 10), &hub);
        index = pane.windindex;
        EXPECT_TRUE(pane.OnReceiveData(3, std::shared_ptr<ParseRecv>()));
    }
    EXPECT_TRUE(comm.areceiver().OnReceive(index, 4600, 1, HqResultData{}));  // no crash, dropped
}

struct KeyRecorder : OperProcessDelegate {
    std::vector<int> keys;
    void getKeyBoardEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

struct ParentKeys : QWidget {
    int presses = 0;
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

TEST_F(EUBaseTest, KeysGoToTheDelegateAndStopThere) {
    ParentKeys parent;
    auto* pane = new EUBase(QRectF(0, 0, 10, 10), &hub, &parent);
    KeyRecorder rec;
    pane->setOperProcessDelegate(&rec);
    QTest::keyClick(pane, Qt::Key_F5);
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_EQ(rec.keys, (std::vector<int>{Qt::Key_F5, Qt::Key_Return}));
    EXPECT_EQ(parent.presses, 0);
    pane->setOperProcessDelegate(nullptr);
    QTest::keyClick(pane, Qt::Key_A);  // no delegate: dropped
    EXPECT_EQ(parent.presses, 0);
    auto gone = std::make_unique<KeyRecorder>();
    pane->setOperProcessDelegate(gone.get());
    gone.reset();
    QTest::keyClick(pane, Qt::Key_A);
    EXPECT_EQ(parent.presses, 0);
    EXPECT_EQ(pane->focusPolicy(), Qt::StrongFocus);
}

class QorWindowControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        auto& c = QorWindowController::sharedInstance();
        if (c.myWindow()->isVisible()) {
            c.CloseWindow();
        }
    }
};

TEST_F(QorWindowControllerTest, OneSharedControllerAndWindow) {
    auto& c = QorWindowController::sharedInstance();
    EXPECT_EQ(&c, &QorWindowController::sharedInstance());
    QWidget* window = c.myWindow();
    EXPECT_EQ(window, c.myWindow());
    EXPECT_FALSE(c.m_bmodalflag);
}

TEST_F(QorWindowControllerTest, RunModalReturnsOnlyAfterClose) {
    auto& c = QorWindowController::sharedInstance();
    bool closedByTimer = false;
    bool modalSeen = false;
    bool flagSeen = false;
    QTimer::singleShot(20, [&] {
        modalSeen = platform::ui::ModalScope::active();
        flagSeen = c.m_bmodalflag;
        closedByTimer = true;
        c.CloseWindow();
    });
    c.RunModal(new QLabel(QStringLiteral("盘后")));
    EXPECT_TRUE(closedByTimer);
    EXPECT_TRUE(modalSeen);
    EXPECT_TRUE(flagSeen);
    EXPECT_FALSE(c.m_bmodalflag);
    EXPECT_EQ(c.contentView(), nullptr);
    EXPECT_FALSE(platform::ui::ModalScope::active());
}

TEST_F(QorWindowControllerTest, RunFeModalReturnsAtOnceAndClosingStopsNoLoop) {
    auto& c = QorWindowController::sharedInstance();
    c.SetWindowTitle(QStringLiteral("科创板盘后"));
    c.SetWindowFrame(QRect(10, 10, 550, 330));
    QPointer<QLabel> view = new QLabel(QStringLiteral("chart"));
    c.RunFeModal(view);
    EXPECT_FALSE(c.m_bmodalflag);
    EXPECT_EQ(c.contentView(), view.data());
    EXPECT_TRUE(c.myWindow()->isVisible());

    // An unrelated nested loop keeps running when the window closes.
    QEventLoop outer;
    bool outerStillRunning = false;
    QTimer::singleShot(0, [&] { c.CloseWindow(); });
    QTimer::singleShot(30, [&] {
        outerStillRunning = outer.isRunning();
        outer.quit();
    });
    outer.exec();
    EXPECT_TRUE(outerStillRunning);

    // Closed: empty, but frame size and title stay for the next showing.
    EXPECT_EQ(c.contentView(), nullptr);
    ASSERT_TRUE(platform::ui::test::runUntil([&] { return view.isNull(); }));  // the window dropped it
    c.RunFeModal(new QLabel(QStringLiteral("again")));
    EXPECT_EQ(c.myWindow()->size(), QSize(550, 330));
    EXPECT_EQ(c.myWindow()->windowTitle(), QStringLiteral("科创板盘后"));
}

TEST_F(QorWindowControllerTest, ShowingAnotherViewReplacesTheContent) {
    auto& c = QorWindowController::sharedInstance();
    QPointer<QLabel> first = new QLabel(QStringLiteral("1"));
    c.RunFeModal(first);
    auto* second = new QLabel(QStringLiteral("2"));
    c.RunFeModal(second);
    EXPECT_EQ(c.contentView(), second);
    ASSERT_TRUE(platform::ui::test::runUntil([&] { return first.isNull(); }));
}

TEST_F(QorWindowControllerTest, ModalRunEndsEvenIfReshownWithoutModal) {
    auto& c = QorWindowController::sharedInstance();
    QTimer::singleShot(10, [&] { c.RunFeModal(new QLabel(QStringLiteral("swap"))); });
    QTimer::singleShot(30, [&] { c.CloseWindow(); });
    c.RunModal(new QLabel(QStringLiteral("modal")));
    EXPECT_EQ(c.contentView(), nullptr);  // returned after the close, not stuck
}

}  // namespace
