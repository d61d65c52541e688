// The trading pane against the loopback broker when its trade server goes away and comes
// back: the pane's notice of the lost session stays on screen while nobody answers it, and
// the reconnection it announces brings the session back meanwhile.
#include "tradeviews/ETradeMainView.h"

#include "RecordingTradePages.h"
#include "TradeViewsHarness.h"

#include "trade/ETradeComm.h"
#include "trade/NSReconnObject.h"
#include "trade/QorT2EEEx.h"

#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

// The login view's part of a trade login: handshake, login, holder accounts, heartbeat.
struct LoginSteps : SSLDelegate, AsyncRecvDelegate {
    EGetData* hub = nullptr;
    std::int32_t win = -1;
    bool failed = false;
    bool holdersRead = false;
    void StartLogin(bool ok) override {
        if (!ok) failed = true;
        if (ok) hub->sendTradeQueryData(EGetData::kLoginIndex, static_cast<std::int16_t>(win), 0);
    }
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        if (reqIndex == EGetData::kLoginIndex) {
            if (hub->getKHJYInfo(parser.get()))
                hub->sendTradeQueryData(EGetData::kHolderIndex, static_cast<std::int16_t>(win),
                                        hub->inputSave.sessionID);
            else
                failed = true;
        } else if (reqIndex == EGetData::kHolderIndex) {
            holdersRead = hub->getGDCXInfo(parser.get());
            if (holdersRead) hub->initCHBThread();
        }
        return true;
    }
    using AsyncRecvDelegate::OnReceiveData;
};

class TradeReconnectionLoopbackTest : public ::testing::Test {
protected:
    TradeReconnectionLoopbackTest() {
        platform::ui::test::app();
        home.useXdgFolders();
        platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
        account.account = "10000001";
        account.password = "135790";
        account.fundAccount = "10000001";
        account.name = "张三";
        account.holders = {{"A123456789", "张三", 1, "10000001", "S1", 0, ""}};
        account.cash = 100000;
        broker.addAccount(account);
        broker.serve(server);
        port = server.start(0);

        hub = std::make_unique<EGetData>(&quotes, &comm, fake.loop());
        hub->netStat = 1;
        hub->InitClientInfo();
        TradeSite site;
        site.sname = "交易一";
        site.ip = "127.0.0.1";
        site.nport = port;
        TradeSiteInfo& sites = *hub->clientinfos->localjysites;
        sites.tradesites = {site};
        sites.nlastindex = 0;
        sites.bfindbest = false;
    }
    ~TradeReconnectionLoopbackTest() override { platform::ResourceLocator::setRoot({}); }

    void logIn() {
        hub->inputSave.accout = "10000001";
        hub->inputSave.branchId = "1";
        hub->inputSave.accoutType = 8;
        ASSERT_TRUE(hub->EncryptJymm("135790"));
        steps.hub = hub.get();
        steps.win = comm.areceiver().SetWinobjs(&steps);
        handshake = std::make_unique<QorT2EEEx>(*hub, comm);
        handshake->mydelegate = &steps;
        comm.m_blogout = false;
        ASSERT_EQ(comm.connect(1, 1, hub->nyybsHT), 1);
        handshake->StartSSLShake();
        ASSERT_TRUE(runUntil([&] { return steps.holdersRead || steps.failed; }));
        ASSERT_TRUE(steps.holdersRead);
        hub->tradeLoginFlag = true;
        comm.areceiver().RemoveWinObjs(steps.win);
    }
    // The trading pane after the login, on 资金股份.
    ETradeMainView& loggedInPane() {
        logIn();
        TradeViewParts parts;
        parts.pages = loggingPages(log);
        pane_ = std::make_unique<ETradeMainView>(hub.get(), QRectF(0, 0, 1024, 285), nullptr, parts);
        pane_->show();
        pane_->dealTradeProcess("", 0, 6102, 6, 1, std::string());
        log->lines.clear();
        return *pane_;
    }
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
        return fake.loop().runUntil(done, bound);
    }
    // Moves the loop's clock on in small steps, letting sockets work between them, until
    // `done` holds or `span` of the clock has passed.
    bool clockRunsUntil(const std::function<bool()>& done, std::chrono::milliseconds span) {
        for (std::chrono::milliseconds passed{0}; passed <= span; passed += 100ms) {
            if (runUntil(done, 20ms)) return true;
            fake.advance(100ms);
        }
        return done();
    }

    platform::test::TempHome home;
    platform::ui::test::FakeMainLoop fake;
    tradeserver::BrokerAccount account;
    tradeserver::BrokerSimulator broker;
    tradeserver::TradeServer server;
    std::uint16_t port = 0;
    EComm quotes{fake.loop()};
    ETradeComm comm{fake.loop(), "001122334455"};
    std::unique_ptr<EGetData> hub;
    LoginSteps steps;
    std::unique_ptr<QorT2EEEx> handshake;
    std::shared_ptr<PageLog> log = std::make_shared<PageLog>();
    std::unique_ptr<ETradeMainView> pane_;
};

// The server goes away and comes back while the notice is open and nobody is at the desk:
// the session is back within the retry pause (plus a margin), without a click, and the
// notice goes with the loss it told of.
TEST_F(TradeReconnectionLoopbackTest, TheSessionComesBackWhileTheLostNoticeIsOpen) {
    ETradeMainView& pane = loggedInPane();
    NSReconnObject* recon = pane.reconObject();
    ASSERT_NE(recon, nullptr);

    // Nobody answers: a notice that held the program until answered would hold the
    // reconnection with it. The guard only records that, and lets the test end.
    bool heldModal = false;
    QTimer guard;
    guard.setInterval(200);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (modal && modal->text() == QString::fromUtf8(NSReconnObject::kLostText)) {
            heldModal = true;
            modal->close();
        }
    });
    guard.start();

    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return pane.lostNotice() != nullptr || heldModal; }, 3s));
    EXPECT_FALSE(heldModal);
    ASSERT_NE(pane.lostNotice(), nullptr);
    const QPointer<QWidget> notice = pane.lostNotice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(recon->sessionCurrent());
    EXPECT_TRUE(comm.bneedreloginflag);

    ASSERT_EQ(server.start(port), port);
    const std::size_t before = server.requestCount();
    EXPECT_TRUE(clockRunsUntil([&] { return recon->sessionCurrent(); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 1s));
    EXPECT_FALSE(heldModal);
    EXPECT_GT(server.requestCount(), before);  // the handshake and relogin went to it
    EXPECT_FALSE(comm.bneedreloginflag);
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    // The notice said a reconnection was under way; it has ended, and so has the notice.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notice.isNull());
    EXPECT_TRUE(log->has("query.refreshpage"));
}

// A broker that comes back without the session refuses the relogin: the user is sent to log
// in again, and the notice that promised a reconnection is gone before that is said.
TEST_F(TradeReconnectionLoopbackTest, ARefusedReloginReplacesTheLostNotice) {
    ETradeMainView& pane = loggedInPane();
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return pane.lostNotice() != nullptr; }, 3s));
    const QPointer<QWidget> notice = pane.lostNotice();

    std::vector<QString> said;
    bool noticeStillShown = false;
    QTimer answerer;
    answerer.setInterval(50);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said.push_back(modal->text());
            noticeStillShown = notice && notice->isVisible();
            modal->close();
        }
    });
    answerer.start();
    tradeserver::BrokerSimulator restarted;  // knows the account, not the session
    restarted.addAccount(account);
    tradeserver::TradeServer again;
    restarted.serve(again);
    ASSERT_EQ(again.start(port), port);
    EXPECT_TRUE(clockRunsUntil([&] { return !said.empty(); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 1s));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], QString::fromUtf8(NSReconnObject::kSessionEndedText));
    EXPECT_FALSE(noticeStillShown);
}

}  // namespace
}  // namespace tradeviewstest
