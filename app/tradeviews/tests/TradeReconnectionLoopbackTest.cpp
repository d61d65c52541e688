// The trading pane against the loopback broker when its trade server goes away, hangs and
// comes back: the pane's notice of the lost session stays on screen while nobody answers it,
// and the reconnection it announces brings the session back meanwhile; one box at a time
// tells what became of the trader's requests, and an answer that comes after its request's
// time-out is shown rather than dropped.
#include "tradeviews/ETradeMainView.h"

#include "RecordingTradePages.h"
#include "TradeViewsHarness.h"

#include "tradeviews/ETradeBankView.h"
#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeFuncBarView.h"
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/ETradePasswordView.h"
#include "tradeviews/ETradeWTCancelView.h"
#include "tradeviews/ETradeUserInfoView.h"
#include "tradeviews/ETradeWTView.h"
#include "tradeviews/HeldForUnlock.h"
#include "tradeviews/LockScreen.h"
#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/QueryGridModel.h"
#include "tradeviews/RequestGate.h"
#include "tradeviews/TimedOutRequests.h"

#include "trade/ETradeComm.h"
#include "trade/NSReconnObject.h"
#include "trade/QorT2EEEx.h"
#include "quote/traderequests/TradeBodyText.h"

#include "quote/HubSides.h"
#include "shell/LeaveQuestion.h"
#include "quote/SystemMenuDelegate.h"
#include "records/OwedRequestsKept.h"

#include "foundation/Clock.h"
#include "foundation/FileIO.h"
#include "foundation/LocalDate.h"
#include "testsupport/BlockedPath.h"
#include "uikit/FileErrorText.h"

#include "demomarket/DemoMarket.h"
#include "loopbackio/PollingServer.h"
#include "proxyserver/ProxyServer.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeServer.h"
#include "tradewire/TradeRequestFrame.h"
#include "uikit/CustonTextField.h"
#include "uikit/myTableView2.h"

#include "ui/Alert.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

class TraderAtTheDesk;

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
        account.banks = {{"0102", "工商银行", "6222000011112222", 5000}};
        // One order of the day in the books, so that 当日委托 has a row to show.
        broker.setClock(brokerClock);
        const std::string books = "etrade loopback trade book 1\nnext|2|1\naccount|10000001|" +
            std::to_string(platform::LocalDate::dateNumber(*brokerClock)) +
            "|100000|0\norder|1|600000|A123456789|0|9.5|100|0|1|09:31:00|0\n";
        const std::filesystem::path bookFile = home / "books.txt";
        std::error_code error;
        EXPECT_TRUE(platform::FileIO::writeAtomically(bookFile, books, error));
        broker.keepBooks(bookFile);
        broker.addAccount(account);
        broker.serve(server);
        port = server.start(0);

        hub = std::make_unique<EGetData>(&quotes, &comm, fake.loop());
        // The program's own: the hub tells the outcome of a relogin in an alert.
        hub->setAlertPresenter([](const std::string& title, const std::string& text, const std::string&) {
            platform::ui::Alert::show(QString::fromStdString(title), QString::fromStdString(text), false, nullptr);
            return 1;
        });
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

    // The trade link goes through `proxy` with the credentials it asks for.
    void useProxy(const ProxyServer& proxy, const std::string& user, const std::string& password) {
        auto info = std::make_shared<HttpProxyInfo>();
        info->beUsedFlag = true;
        info->httpProxyAddress = "127.0.0.1";
        info->httpProxyPort = std::to_string(proxy.port());
        info->httpProxyUsername = user;
        info->httpProxyPassword = platform::Secret<std::string>(password);
        hub->clientinfos->httpProxyInfo = std::move(info);
    }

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
        // The login's exchanges take seconds under sanitizers on a loaded machine: the bound
        // only guards against a hang.
        ASSERT_TRUE(runUntil([&] { return steps.holdersRead || steps.failed; }, 60s));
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
    // The pane after a login through a loopback proxy that asks for credentials (proxy_).
    ETradeMainView& paneThroughProxy() {
        ProxyServer::Options options;
        options.user = kProxyUser;
        options.password = kProxyPassword;
        proxy_ = std::make_unique<ProxyServer>(options);
        useProxy(*proxy_, kProxyUser, kProxyPassword);
        return loggedInPane();
    }
    // The trading pane with the program's own pages after the login.
    ETradeMainView& programPane() {
        logIn();
        platform::ResourceLocator::setRoot(std::filesystem::path(ETRADE_SOURCE_DIR) / "resources");
        TradeViewParts parts;
        parts.treeWindows = {};
        pane_ = std::make_unique<ETradeMainView>(hub.get(), QRectF(0, 0, 1024, 285), nullptr, parts);
        platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
        pane_->show();
        return *pane_;
    }
    // The trading pane with the program's own pages, showing 当日委托 with its row.
    ETradeMainView& programPaneOnTodaysOrders() {
        programPane();
        openTodaysOrders();
        EXPECT_TRUE(clockRunsUntil([&] { return todaysOrders().rawDataArray().size() == 1; }, 3s));
        return *pane_;
    }
    // The pane on 买入 with an order for 100 600000 typed, the page's own requests answered.
    ETradeWTView& programPaneWithAnOrderTyped() {
        programPane();
        pane_->dealSelect(6101, 0);
        pane_->dealTradeProcess(std::string(), 0, 6101, 0, 1, std::string());
        auto& page = *dynamic_cast<ETradeWTView*>(pane_->bodyView()->wtView());
        for (const char c : std::string("600000")) page.gpcodeText->insert(QString(QChar(c)));
        page.OnUpdateSetCode(1);
        page.gppriceText->setText(QStringLiteral("9.50"));
        page.gpnumText->setText(QStringLiteral("100"));
        EXPECT_TRUE(clockRunsUntil([&] { return !comm.brecving() && comm.queuedRequests() == 0; }, 3s));
        return page;
    }
    // The pane's bank page, its banks answered; none when it does not come.
    ETradeBankView* bankPage() {
        pane_->dealSelect(6103, 14);
        pane_->dealTradeProcess(std::string(), 0, 6103, 14, 1, std::string());
        auto* bank = dynamic_cast<ETradeBankView*>(pane_->bodyView()->bankView());
        if (bank == nullptr || !clockRunsUntil([&] { return bank->m_pyhmx().has_value(); }, 3s)) return nullptr;
        return bank;
    }
    // The requests of index `reqIndex` the server received.
    std::size_t received(std::int16_t reqIndex) const {
        std::size_t n = 0;
        for (const etrade::TradeRequest& r : server.requests()) n += r.reqIndex() == reqIndex ? 1 : 0;
        return n;
    }
    // The broker's answers to `reqIndex` wait (a hung server) until server.release().
    void holdAnswers(std::int16_t reqIndex) {
        server.setHandler(reqIndex, [this](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
            return broker.answer(r, k).untilRelease();
        });
    }
    // The broker drops the first order it gets (never answers it) and answers those after it.
    void dropTheFirstOrder() {
        server.setHandler(9,
                          [this, orders = std::make_shared<std::atomic<int>>(0)](const etrade::TradeRequest& r,
                                                                                 const etrade::TradePacketKey& k) {
                              if (++*orders == 1) return tradeserver::TradeReply::silence();
                              return broker.answer(r, k);
                          });
    }
    // The broker acts on the next request of `reqIndex` and closes the link instead of
    // answering: it goes with the request on the wire, before its time-out.
    void closeTheLinkOn(std::int16_t reqIndex) {
        server.setHandler(reqIndex,
                          [this, closed = std::make_shared<std::atomic<int>>(0)](const etrade::TradeRequest& r,
                                                                                 const etrade::TradePacketKey& k) {
                              tradeserver::TradeReply reply = broker.answer(r, k);
                              if (++*closed == 1) return tradeserver::TradeReply::closeConnection();
                              return reply;
                          });
    }
    // The broker drops its sessions and the link as a request of `reqIndex` arrives, so the
    // request is lost before the broker reads it.
    void loseUnread(std::int16_t reqIndex) {
        server.setHandler(reqIndex, [this](const etrade::TradeRequest&, const etrade::TradePacketKey&) {
            broker.expireSessions();
            return tradeserver::TradeReply::closeConnection();
        });
    }
    // A transfer of 1000 from the bank page that the broker never reads: true once the terminal
    // has logged in again and told its lookup in one box, whose text `told` then holds.
    bool transferLostUnread(ETradeBankView& bank, const TraderAtTheDesk& trader, QString& told);
    // A trading pane made as a new login makes it (the pane before it gone).
    ETradeMainView& newPaneOfTheSession() {
        pane_.reset();
        TradeViewParts parts;
        parts.pages = loggingPages(log);
        pane_ = std::make_unique<ETradeMainView>(hub.get(), QRectF(0, 0, 1024, 285), nullptr, parts);
        pane_->show();
        return *pane_;
    }
    // From here the broker acts on every request and answers none, while `hung` holds.
    void hangTheBrokerWhile(const std::atomic<bool>& hung) {
        server.setDefaultHandler([this, &hung](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
            tradeserver::TradeReply reply = broker.answer(r, k);
            if (hung) reply.untilRelease();
            return reply;
        });
    }
    // The broker resumes (`hung` cleared), and the trader asks for 当日委托, which finds the
    // link stale: one relogin, and `told` is the one box of what became of the owed requests.
    void expectOneBoxOnceTheSessionIsBack(const TraderAtTheDesk& trader, std::atomic<bool>& hung, QString& told);
    void expectOneBoxForAnOrderConfirmedAfterTheStop(bool noticeFirst);
    enum class OrderOutcome { Accepted, Refused, Unknown };
    void expectTheHeartbeatWhileAnOrdersBoxIsOpen(OrderOutcome outcome);
    void expectNothingSentWhileTheRefusedReloginsBoxIsOpen();
    void expectAPasswordChangeLostOnTheWireSettledByTheRelogin(bool brokerActs);
    void expectTwoPasswordChangesGivenUpFoundByTheRelogin(std::size_t brokerActs);
    // Starts the terminal DISABLED_TheTerminalTheTestKills in a process of its own, against
    // this fixture's server and in its home, its order given up after its time-out or still on
    // the wire, and kills it with SIGKILL once it is ready and the server has seen what `seen`
    // waits for: as a crash or a kill -9 ends the program, nothing of it runs after. False when
    // it ended otherwise.
    enum class KilledWith { OrderOnTheWire, OrderGivenUp, PasswordChangeOnTheWire };
    bool killedOnceReady(KilledWith with, const std::function<bool()>& seen);
    void expectAnOrderOutWhenKilledToldAtTheNextStart(bool givenUp);
    // An order, a cancel or a transfer answered in time while trading is locked, then the
    // session left from the lock: told at the next login.
    enum class AnsweredRequest { Order, Cancel, Transfer };
    void expectAnAnswerInTimeWhileLockedToldAtTheNextLogin(AnsweredRequest request);
    // Leaves the locked pane (the session ended from the lock) with one request handed on, and
    // logs in again once unlocked: `told` is the one box that login shows beginning with
    // `lead`, once the lookup had time to show more.
    void leaveFromTheLockAndLogInAgain(const TraderAtTheDesk& trader, const QString& lead, QString& told);
    enum class OrderSettled { AnsweredInTime, AnsweredLate, PaneGoes };
    void expectAnOrderTheFileCannotBeWrittenAheadOfToldOnlyIfGivenUp(bool givenUp);
    void expectAnOrderWrittenAheadUntilSettled(OrderSettled settled);
    // The trade password each login `at` received carried, from its `from`th request on.
    static std::vector<std::string> reloginPasswords(const tradeserver::TradeServer& at, std::size_t from) {
        std::vector<std::string> out;
        const auto all = at.requests();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].reqIndex() != EGetData::kLoginIndex) continue;
            const std::string text = "&" + all[i].text;
            const auto begin = text.find("&F134=");
            if (begin == std::string::npos) continue;
            const auto value = begin + 6;
            out.push_back(text.substr(value, text.find('&', value) - value));
        }
        return out;
    }
    // An order out while the trader leaves its page for 资金股份 or 当日委托: its answer comes
    // in time, or after its time-out.
    void expectAnOrderToldAfterItsPageIsLeft(bool late, bool forTodaysOrders);
    // The order typed on `page` goes at a price the broker takes, and the broker acts on it
    // but holds its answer (until server.release()) past its time-out: true once the trader
    // has been told that its outcome is unknown.
    bool anOrderTheBrokerTakesTimesOut(ETradeWTView& page, const TraderAtTheDesk& trader);
    // A price within the day's limits of the broker's market, so that the broker takes it.
    static void typeAPriceTheBrokerTakes(ETradeWTView& page) {
        const demomarket::DemoMarket market;
        const demomarket::DayBook book = demomarket::DemoMarket::book(*market.tradable("600000"), 0);
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", static_cast<double>(book.last));
        page.gppriceText->setText(QString::fromLatin1(price));
    }
    // What the function tree's 当日委托 has the main view do.
    void openTodaysOrders() {
        pane_->dealSelect(6104, 12);
        pane_->dealTradeProcess(std::string(), 0, 6104, 12, 1, std::string());
    }
    ETradeWTCancelView& todaysOrders() { return *dynamic_cast<ETradeWTCancelView*>(pane_->bodyView()->wtCancel()); }
    // The logins the server has received (the relogins among them).
    std::size_t relogins() const {
        std::size_t n = 0;
        for (const etrade::TradeRequest& r : server.requests()) n += r.reqIndex() == EGetData::kLoginIndex ? 1 : 0;
        return n;
    }
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
        ++inLoop;
        const bool met = fake.loop().runUntil(done, bound);
        --inLoop;
        return met;
    }
    // Runs what the loop and Qt have ready and waits for the servers to deal with what they
    // were sent, until neither side has anything in hand (or `done` holds): the clock then
    // never moves past an answer still on its way, however busy the machine. The guard only
    // keeps a test that never settles from hanging.
    bool settles(const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            if (done()) return true;
            ++inLoop;
            bool ran = fake.loop().processPending();
            --inLoop;
            platform::ui::test::processEvents();
            bool idle = true;
            for (loopback::PollingServer* s : servers_) idle = s->waitUntilIdle(5s) && idle;
            ++inLoop;
            ran = fake.loop().processPending() || ran;
            --inLoop;
            if ((!ran && idle) || std::chrono::steady_clock::now() > guard) return done();
        }
    }
    // Moves the loop's clock on in steps, letting sockets work between them, until `done`
    // holds or `span` of the clock has passed. Before each step the exchange settles. Qt's
    // events run outside the loop's turns, as in the program.
    bool clockRunsUntil(const std::function<bool()>& done, std::chrono::milliseconds span,
                        std::chrono::milliseconds step = 100ms) {
        for (std::chrono::milliseconds passed{0}; passed <= span; passed += step) {
            if (runUntil(done, 20ms) || settles(done)) return true;
            fake.clock().advance(step);
            ++inLoop;
            fake.loop().processPending();
            --inLoop;
            platform::ui::test::processEvents();
        }
        return done();
    }
    // Longer than the silence after which the connection counts as gone.
    static constexpr std::chrono::seconds kReading{95};
    int inLoop = 0;  // inside a turn of the trade loop

    platform::test::TempHome home;
    platform::ui::test::FakeMainLoop fake;
    // 2024-01-02 10:00:00 UTC, a trading day.
    std::shared_ptr<platform::FixedSystemClock> brokerClock = std::make_shared<platform::FixedSystemClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(1704189600)));
    tradeserver::BrokerAccount account;
    tradeserver::BrokerSimulator broker;
    tradeserver::TradeServer server;
    // The servers clockRunsUntil() waits for: `server`, and any a test starts besides.
    std::vector<loopback::PollingServer*> servers_{&server};
    // Adds a server a test starts to those waited for, while it lives.
    struct WaitedFor {
        std::vector<loopback::PollingServer*>& servers;
        WaitedFor(std::vector<loopback::PollingServer*>& list, loopback::PollingServer& extra) : servers(list) {
            servers.push_back(&extra);
        }
        ~WaitedFor() { servers.pop_back(); }
        WaitedFor(const WaitedFor&) = delete;
        WaitedFor& operator=(const WaitedFor&) = delete;
    };
    std::uint16_t port = 0;
    EComm quotes{fake.loop()};
    ETradeComm comm{fake.loop(), "001122334455"};
    std::unique_ptr<EGetData> hub;
    LoginSteps steps;
    std::unique_ptr<QorT2EEEx> handshake;
    std::shared_ptr<PageLog> log = std::make_shared<PageLog>();
    std::unique_ptr<ETradeMainView> pane_;
    static constexpr const char* kProxyUser = "trader";
    static constexpr const char* kProxyPassword = "s3cret";
    std::unique_ptr<ProxyServer> proxy_;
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

// The link goes while a box holds the program (a request's outcome told): the lost notice,
// opened then, would stand behind the box, shut out and unreadable. It opens once the box is
// closed, in front.
TEST_F(TradeReconnectionLoopbackTest, TheLostNoticeWaitsForTheBoxOpenWhenTheLinkGoes) {
    ETradeMainView& pane = loggedInPane();
    NSReconnObject* recon = pane.reconObject();
    ASSERT_NE(recon, nullptr);
    bool noticeUnderTheBox = true;
    bool lost = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        server.stop();
        lost = clockRunsUntil([&] { return !recon->sessionCurrent() || pane.lostNotice() != nullptr; }, 3s);
        clockRunsUntil([] { return false; }, 500ms);
        noticeUnderTheBox = pane.lostNotice() != nullptr;
        box->defaultButton()->click();
    });
    platform::ui::Alert::show(QStringLiteral("委托结果未知:"), false, pane.window());
    EXPECT_TRUE(lost);
    EXPECT_FALSE(noticeUnderTheBox);
    ASSERT_TRUE(clockRunsUntil([&] { return pane.lostNotice() != nullptr; }, 1s));
    EXPECT_TRUE(pane.lostNotice()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(server.start(port), port);
}

// The same through an HTTP proxy that asks for credentials, as the issue's user had it: the
// link is cut while the server is away, so the first attempts fail and the reconnection
// gives up; when the server is back, the retry opens a new tunnel, and the handshake, the
// relogin and the page's query go through it as they go without a proxy.
TEST_F(TradeReconnectionLoopbackTest, AReconnectionThroughTheProxyEndsInOneReloginAndThePageReadAgain) {
    ETradeMainView& pane = paneThroughProxy();
    ProxyServer& proxy = *proxy_;
    NSReconnObject* recon = pane.reconObject();
    ASSERT_NE(recon, nullptr);
    ASSERT_EQ(proxy.targets().size(), 1u);  // the login went through the proxy

    // Nobody is at the desk: a box the reconnection opened is closed, and recorded.
    std::vector<QString> boxes;
    QTimer guard;
    guard.setInterval(200);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(modal->text());
            modal->close();
        }
    });
    guard.start();

    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return pane.lostNotice() != nullptr; }, 3s));
    EXPECT_TRUE(comm.bneedreloginflag);
    const std::size_t tunnelsBefore = proxy.targets().size();
    EXPECT_GT(tunnelsBefore, 1u);  // the attempts went through the proxy too

    ASSERT_EQ(server.start(port), port);
    const std::size_t handshakesBefore = broker.handshakes();
    const std::size_t reloginsBefore = relogins();
    log->lines.clear();
    EXPECT_TRUE(clockRunsUntil([&] { return recon->sessionCurrent() && log->has("query.refreshpage"); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 2s));
    // Whatever runs late after the reconnection has its chance to start another.
    clockRunsUntil([] { return false; }, 3s);
    EXPECT_EQ(broker.handshakes() - handshakesBefore, 1u);
    EXPECT_EQ(relogins() - reloginsBefore, 1u);
    EXPECT_TRUE(recon->sessionCurrent());
    EXPECT_FALSE(comm.bneedreloginflag);
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    EXPECT_TRUE(comm.httpProxyConnected());
    EXPECT_EQ(proxy.targets().size(), tunnelsBefore + 1);
    for (const std::string& head : proxy.handshakes())
        EXPECT_NE(head.find("\r\nProxy-Authorization: Basic dHJhZGVyOnMzY3JldA==\r\n"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

// A proxy that refuses the trade link (407, the credentials no longer right) after the
// login: the reconnection's own attempts, over a minute with nobody at the desk, open no box
// and offer the refused credentials no more, and the lost session's notice names the proxy.
// A login the user starts then, with the same credentials, sends nothing to the proxy and
// is told by one box, the proxy's, not also by the lost link's.
TEST_F(TradeReconnectionLoopbackTest, ARefusingProxyOpensNoBoxForTheRetriesAndOneForALogin) {
    ETradeMainView& pane = paneThroughProxy();
    ProxyServer& proxy = *proxy_;
    NSReconnObject* recon = pane.reconObject();
    ASSERT_NE(recon, nullptr);
    // The program's own: the connection and the login's handshake tell in a modal alert.
    const auto show = [](const std::string&, const std::string& text, const std::string&) {
        platform::ui::Alert::show(QString::fromStdString(text));
        return 1;
    };
    comm.setAlertPresenter(show);
    platform::ui::ScriptedAlertSink alerts;
    const auto shown = [&](bool notices) {
        std::vector<std::string> texts;
        for (const auto& a : alerts.shown())
            if (a.notice == notices) texts.push_back(a.text.toStdString());
        return texts;
    };
    const std::string refused = "代理服务器拒绝了用户名或密码!";  // a wrong password: 407

    useProxy(proxy, kProxyUser, "wrong");
    const std::size_t tunnelsBefore = proxy.handshakes().size();
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return !shown(true).empty(); }, 3s));
    ASSERT_EQ(server.start(port), port);
    clockRunsUntil([] { return false; }, 60s, 500ms);
    EXPECT_EQ(proxy.handshakes().size() - tunnelsBefore, 1u);  // refused, they are not offered again
    EXPECT_FALSE(recon->sessionCurrent());
    EXPECT_TRUE(comm.proxyFailing());
    EXPECT_EQ(shown(false), std::vector<std::string>{});
    ASSERT_EQ(shown(true).size(), 1u);
    EXPECT_EQ(shown(true)[0].rfind(refused, 0), 0u) << shown(true)[0];

    // The user leaves trading and logs in again, as the login window does it.
    hub->logoutTrade();
    LoginSteps login;
    login.hub = hub.get();
    login.win = comm.areceiver().SetWinobjs(&login);
    QorT2EEEx loginHandshake(*hub, comm);
    loginHandshake.mydelegate = &login;
    loginHandshake.setAlertPresenter(show);
    comm.userActed();
    comm.m_blogout = false;
    const std::size_t tunnelsBeforeLogin = proxy.handshakes().size();
    ASSERT_EQ(comm.connect(1, 1, hub->nyybsHT), -1);
    clockRunsUntil([] { return false; }, 3s);
    EXPECT_EQ(shown(false), std::vector<std::string>{refused});
    EXPECT_EQ(proxy.handshakes().size(), tunnelsBeforeLogin);
    comm.areceiver().RemoveWinObjs(login.win);
}

// The proxy is restarted with another password mid-session, as its keeper may do: the link
// drops, the proxy is away for a moment, then refuses the password the settings still hold.
// A proxy that locks an account after a few bad passwords must not see it again: over a
// minute of retries it is offered once, on neither link after that, and the notice says the
// cause as it changes, the proxy away, then the password refused and where to change it.
// Once the user types the new password in the settings, the session comes back by itself.
TEST_F(TradeReconnectionLoopbackTest, APasswordTheProxyRefusedIsNotOfferedAgainUntilTheSettingsChange) {
    ETradeMainView& pane = paneThroughProxy();
    NSReconnObject* recon = pane.reconObject();
    ASSERT_NE(recon, nullptr);
    platform::ui::ScriptedAlertSink alerts;
    const auto notices = [&] {
        std::vector<std::string> texts;
        for (const auto& a : alerts.shown())
            if (a.notice) texts.push_back(a.text.toStdString());
        return texts;
    };
    const std::string oldPassword = "\r\nProxy-Authorization: Basic dHJhZGVyOnMzY3JldA==\r\n";  // trader:s3cret
    const auto offeredOldPassword = [&] {
        const std::vector<std::string> heads = proxy_->handshakes();
        return std::count_if(heads.begin(), heads.end(),
                             [&](const std::string& head) { return head.find(oldPassword) != std::string::npos; });
    };

    ProxyServer::Options options;
    options.port = proxy_->port();
    options.user = kProxyUser;
    options.password = "n3w-pass";
    proxy_.reset();
    ASSERT_TRUE(clockRunsUntil([&] { return !notices().empty(); }, 3s));
    EXPECT_EQ(notices().back(), std::string("连接代理服务器失败!") + NSReconnObject::kLostText);
    EXPECT_EQ(pane.staleNotice()->text(), ETradeMainView::kStaleText) << "the proxy away: retried by itself";
    proxy_ = std::make_unique<ProxyServer>(options);
    // Once the refusal is told, the pane's line never says that anything is retried.
    const std::string refusedNotice =
        std::string("代理服务器拒绝了用户名或密码!") + NSReconnObject::kCredentialsRefusedText;
    std::set<QString> linesAfterRefusal;
    clockRunsUntil(
        [&] {
            if (!notices().empty() && notices().back() == refusedNotice)
                linesAfterRefusal.insert(pane.staleNotice()->text());
            return false;
        },
        60s, 500ms);
    EXPECT_FALSE(linesAfterRefusal.empty()) << "the refusal was never told";
    EXPECT_EQ(offeredOldPassword(), 1);
    EXPECT_FALSE(recon->sessionCurrent());
    ASSERT_FALSE(notices().empty());
    EXPECT_EQ(notices().back(), std::string("代理服务器拒绝了用户名或密码!") + NSReconnObject::kCredentialsRefusedText);
    EXPECT_TRUE(pane.staleNotice()->isVisible());
    EXPECT_EQ(pane.staleNotice()->text(), ETradeMainView::kProxyRefusedText);
    linesAfterRefusal.erase(ETradeMainView::kProxyRefusedText);
    EXPECT_TRUE(linesAfterRefusal.empty()) << linesAfterRefusal.begin()->toStdString();
    // The quote link asks the same hub: it offers them no more either.
    EXPECT_EQ(quotes.connectToServer(), EComm::kProxyRefusesCredentials);
    clockRunsUntil([] { return false; }, 1s);
    EXPECT_EQ(offeredOldPassword(), 1);
    EXPECT_EQ(std::count_if(alerts.shown().begin(), alerts.shown().end(), [](const auto& a) { return !a.notice; }), 0);

    // The user types the new password in the settings.
    hub->clientinfos->httpProxyInfo->httpProxyPassword = platform::Secret<std::string>(options.password);
    hub->changeHttpProxy();
    EXPECT_TRUE(clockRunsUntil([&] { return recon->sessionCurrent(); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 2s));
    EXPECT_TRUE(comm.httpProxyConnected());
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    EXPECT_EQ(offeredOldPassword(), 1);
}

// A broker that comes back without the session refuses the relogin: the user is sent to log
// in again, and the notice that promised a reconnection is gone before that is said; the
// line over the pane says so too, not that a reconnection is under way.
TEST_F(TradeReconnectionLoopbackTest, ARefusedReloginReplacesTheLostNotice) {
    ETradeMainView& pane = loggedInPane();
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return pane.lostNotice() != nullptr; }, 3s));
    const QPointer<QWidget> notice = pane.lostNotice();

    std::vector<QString> said;
    bool noticeStillShown = false;
    QString lineWhenSaid;
    QTimer answerer;
    answerer.setInterval(50);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said.push_back(modal->text());
            noticeStillShown = notice && notice->isVisible();
            lineWhenSaid = pane.staleNotice()->isVisible() ? pane.staleNotice()->text() : QString();
            modal->close();
        }
    });
    answerer.start();
    tradeserver::BrokerSimulator restarted;  // knows the account, not the session
    restarted.addAccount(account);
    tradeserver::TradeServer again;
    const WaitedFor waited(servers_, again);
    restarted.serve(again);
    ASSERT_EQ(again.start(port), port);
    EXPECT_TRUE(clockRunsUntil([&] { return !said.empty(); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 1s));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], QString::fromUtf8(NSReconnObject::kSessionEndedText));
    EXPECT_FALSE(noticeStillShown);
    EXPECT_EQ(lineWhenSaid, ETradeMainView::kEndedText);
    EXPECT_TRUE(pane.staleNotice()->isVisible());
    EXPECT_EQ(pane.staleNotice()->text(), ETradeMainView::kEndedText);
}

// The refused relogin's box, left open longer than the silence after which the link counts
// as gone: the loop runs behind it (the box is not opened inside one of its turns), and
// nothing more goes to the server that refused the session, neither a heartbeat nor a relogin
// it would refuse again; the pane closes and the login window comes only once the box is
// answered.
void TradeReconnectionLoopbackTest::expectNothingSentWhileTheRefusedReloginsBoxIsOpen() {
    struct Desk final : platform::ui::AlertSink, SystemMenuDelegate {
        TradeReconnectionLoopbackTest& test;
        tradeserver::TradeServer* server = nullptr;
        platform::ui::AlertSink* previous;
        std::vector<QString> said;
        bool heldTheLoop = false;
        bool loginBeforeAnswer = false;
        int loginShown = 0;
        std::size_t sentWhileOpen = 0;
        explicit Desk(TradeReconnectionLoopbackTest& t) : test(t), previous(platform::ui::Alert::sink()) {
            platform::ui::Alert::setSink(this);
        }
        ~Desk() override {
            platform::ui::Alert::setSink(previous);
            if (test.pane_) test.pane_->setReconnectMenuDelegate(nullptr);
        }
        Desk(const Desk&) = delete;
        Desk& operator=(const Desk&) = delete;
        platform::ui::AlertAnswer answer(const QString&, const QString& text, bool) override {
            if (text != QString::fromUtf8(NSReconnObject::kSessionEndedText)) return platform::ui::AlertAnswer::Ok;
            said.push_back(text);
            loginBeforeAnswer = loginShown > 0;
            heldTheLoop = test.inLoop > 0;
            const std::size_t before = server->requestCount();
            if (heldTheLoop)
                test.fake.clock().advance(kReading);
            else
                test.clockRunsUntil([] { return false; }, kReading, 1s);
            sentWhileOpen = server->requestCount() - before;
            return platform::ui::AlertAnswer::Ok;
        }
        // The lost notice and any question stay unanswered, as at an empty desk.
        void noticed(const QString&, const QString&) override {}
        int choose(const QString&, const QString&, const std::vector<QString>&) override { return 1; }
        void showSystemFunc(int flag) override { loginShown += flag == 1 ? 1 : 0; }
    };
    ETradeMainView& pane = loggedInPane();
    Desk desk(*this);
    pane.setReconnectMenuDelegate(&desk);
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return comm.bneedreloginflag; }, 3s));

    tradeserver::BrokerSimulator restarted;  // knows the account, not the session
    restarted.addAccount(account);
    tradeserver::TradeServer again;
    const WaitedFor waited(servers_, again);
    restarted.serve(again);
    desk.server = &again;
    ASSERT_EQ(again.start(port), port);
    ASSERT_TRUE(clockRunsUntil([&] { return !desk.said.empty(); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 1s));
    EXPECT_FALSE(desk.heldTheLoop);
    EXPECT_EQ(desk.sentWhileOpen, 0u);
    EXPECT_EQ(again.requestCount(), 3u);  // the handshake's two steps and the refused relogin
    EXPECT_FALSE(desk.loginBeforeAnswer);
    EXPECT_EQ(desk.loginShown, 1);
    EXPECT_EQ(desk.said.size(), 1u);
}

TEST_F(TradeReconnectionLoopbackTest, NothingGoesUnderARefusedSessionWhileItsBoxIsOpen) {
    expectNothingSentWhileTheRefusedReloginsBoxIsOpen();
}

// The trader clicks 当日委托 while the lost notice is open, and the server comes back: one
// handshake and one relogin bring the session back; the notice and the red line are gone
// before the success is told, under the information icon; the trader reads that box for a
// while without the connection going stale behind it; and 当日委托 goes out on the new
// session and shows its row.
TEST_F(TradeReconnectionLoopbackTest, AReconnectionStartedByTheTraderEndsInOneReloginAndThePageShown) {
    ETradeMainView& pane = programPaneOnTodaysOrders();
    ASSERT_EQ(todaysOrders().rawDataArray().size(), 1u);
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return pane.lostNotice() != nullptr; }, 3s));
    const QPointer<QWidget> notice = pane.lostNotice();

    struct Told {
        QString text;
        QMessageBox::Icon icon;
        bool noticeShown;
        bool redLineShown;
        bool heldTheLoop;  // shown from inside a turn of the trade loop
    };
    std::vector<Told> told;
    bool answering = false;
    QTimer answerer;
    answerer.setInterval(50);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!modal || answering) return;
        answering = true;
        told.push_back(
            {modal->text(), modal->icon(), notice && notice->isVisible(), pane.staleNotice()->isVisible(), inLoop > 0});
        // The trader reads it for a while and a half. As in the program, the loop runs
        // meanwhile unless the box was opened from inside one of its turns.
        if (inLoop > 0)
            fake.clock().advance(kReading);
        else
            clockRunsUntil([] { return false; }, kReading, 1s);
        modal->close();
        answering = false;
    });
    answerer.start();

    const std::size_t handshakesBefore = broker.handshakes();
    const std::size_t reloginsBefore = relogins();
    openTodaysOrders();
    ASSERT_TRUE(clockRunsUntil([&] { return todaysOrders().rawDataArray().empty(); }, 300ms));
    ASSERT_EQ(server.start(port), port);
    EXPECT_TRUE(clockRunsUntil(
        [&] { return pane.reconObject()->sessionCurrent() && todaysOrders().rawDataArray().size() == 1; },
        NSReconnObject::kFirstAttemptDelay + 2s));
    // Whatever runs late after the reconnection has its chance to start another.
    clockRunsUntil([] { return false; }, 3s);
    EXPECT_EQ(broker.handshakes() - handshakesBefore, 1u);
    EXPECT_EQ(relogins() - reloginsBefore, 1u);
    EXPECT_TRUE(pane.reconObject()->sessionCurrent());
    EXPECT_EQ(todaysOrders().rawDataArray().size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, QStringLiteral("交易断线重连成功,请继续操作！"));
    EXPECT_EQ(told[0].icon, QMessageBox::Information);
    EXPECT_FALSE(told[0].noticeShown);
    EXPECT_FALSE(told[0].redLineShown);
    EXPECT_FALSE(told[0].heldTheLoop);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notice.isNull());
    EXPECT_FALSE(pane.staleNotice()->isVisible());
}

// Alerts recorded instead of shown; a box may be left open (its `whileOpen` runs before it
// is answered) while the program goes on behind it.
class TraderAtTheDesk final : public platform::ui::AlertSink {
public:
    struct Shown {
        QString text;
        bool notice;
        bool information;
    };
    TraderAtTheDesk() : previous_(platform::ui::Alert::sink()) { platform::ui::Alert::setSink(this); }
    ~TraderAtTheDesk() override { platform::ui::Alert::setSink(previous_); }
    TraderAtTheDesk(const TraderAtTheDesk&) = delete;
    TraderAtTheDesk& operator=(const TraderAtTheDesk&) = delete;

    platform::ui::AlertAnswer answer(const QString&, const QString& text, bool) override {
        shown.push_back({text, false, false});
        if (whileWarned) whileWarned(text);
        if (whileOpen && !open_) {
            open_ = true;
            whileOpen();
            open_ = false;
        }
        return platform::ui::AlertAnswer::Ok;
    }
    void informed(const QString&, const QString& text) override {
        shown.push_back({text, false, true});
        if (whileInformed) whileInformed(text);
    }
    void noticed(const QString&, const QString& text) override { shown.push_back({text, true, false}); }
    // The boxes that waited for an answer, other than successes, from `from` on.
    std::vector<QString> warnings(std::size_t from = 0) const {
        std::vector<QString> out;
        for (std::size_t i = from; i < shown.size(); ++i)
            if (!shown[i].notice && !shown[i].information) out.push_back(shown[i].text);
        return out;
    }
    std::size_t notices() const {
        std::size_t n = 0;
        for (const Shown& s : shown) n += s.notice ? 1 : 0;
        return n;
    }

    std::vector<Shown> shown;
    std::function<void()> whileOpen;
    // Runs while an information box is open, before the trader closes it.
    std::function<void(const QString&)> whileInformed;
    // The same for a warning box.
    std::function<void(const QString&)> whileWarned;

private:
    platform::ui::AlertSink* previous_;
    bool open_ = false;
};

// The link goes while a box is open, and the lost notice waits for the box to close; the
// session is back before the box is closed: the notice would say what no longer holds, and
// does not come.
TEST_F(TradeReconnectionLoopbackTest, ALostNoticeWaitingForABoxDoesNotComeOnceTheSessionIsBack) {
    TraderAtTheDesk trader;
    ETradeMainView& pane = loggedInPane();
    NSReconnObject* recon = pane.reconObject();
    ASSERT_NE(recon, nullptr);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("委托结果未知:"), QMessageBox::Ok,
                    pane.window());
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return !recon->sessionCurrent(); }, 3s));
    // The reconnection gives up and asks for the notice, which waits for the box.
    clockRunsUntil([] { return false; }, NSReconnObject::kFirstAttemptDelay + 1s);
    ASSERT_FALSE(recon->IsReconning());
    EXPECT_EQ(trader.notices(), 0u);
    ASSERT_EQ(server.start(port), port);
    ASSERT_TRUE(clockRunsUntil([&] { return recon->sessionCurrent(); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 1s));
    box.done(QMessageBox::Ok);
    clockRunsUntil([] { return false; }, 500ms);
    EXPECT_EQ(trader.notices(), 0u);
    EXPECT_EQ(pane.lostNotice(), nullptr);
}

bool TradeReconnectionLoopbackTest::anOrderTheBrokerTakesTimesOut(ETradeWTView& page, const TraderAtTheDesk& trader) {
    typeAPriceTheBrokerTakes(page);
    holdAnswers(9);
    page.handleResult(true, 0);
    return clockRunsUntil([&] { return received(9) == 1; }, 1s) &&
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s);
}

// The server hangs after 确定 (its answer held past the order's time-out) and then answers:
// the trader is told that the outcome is unknown and where to look, not that the order
// failed; the answer that comes after all is shown as late and the list beside the page is
// read again; the order went out once.
TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredAfterItsTimeOutIsToldUnknownThenShownLate) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    holdAnswers(9);
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 1; }, 1s));
    // No answer in the job time-out: the trader hears of it then.
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    ASSERT_EQ(trader.warnings().size(), 1u);
    const QString told = trader.warnings()[0];
    EXPECT_TRUE(told.startsWith(QStringLiteral("委托结果未知:"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("“当日委托”"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("委托失败"))) << told.toStdString();
    EXPECT_FALSE(page.m_bbusy);

    const std::size_t shownBefore = trader.shown.size();
    server.release();
    ASSERT_TRUE(clockRunsUntil([&] { return trader.shown.size() > shownBefore; }, 2s));
    const TraderAtTheDesk::Shown late = trader.shown[shownBefore];
    EXPECT_TRUE(late.text.startsWith(QStringLiteral("收到迟到的委托应答:\r"))) << late.text.toStdString();
    EXPECT_FALSE(late.notice);
    // The list beside the order page is read again: a whole query (index 1004 and up, which
    // the order page itself never sends) reaches the server after the order did. One the
    // list sent by itself while the server hung counts too: the server answers in order.
    EXPECT_TRUE(clockRunsUntil(
        [&] {
            const auto all = server.requests();
            bool orderSeen = false;
            for (const etrade::TradeRequest& r : all) {
                if (orderSeen && r.reqIndex() >= 1004) return true;
                orderSeen = orderSeen || r.reqIndex() == 9;
            }
            return false;
        },
        2s));
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_EQ(received(9), 1u);
    EXPECT_EQ(trader.notices(), 0u);
}

// The trader is away and the pane idle-locked: an order's late answer comes, then the link
// goes and the server comes back. The link comes back by itself as it does unlocked; the late
// answer, whose box names the order, waits for the unlock and is told once then.
TEST_F(TradeReconnectionLoopbackTest, TheLinkComesBackWhileLockedAndALateAnswerWaitsForTheUnlock) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    holdAnswers(9);
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 1; }, 1s));
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    hub->clientinfos->m_blocking = true;
    pane_->showlockscreen();
    const std::size_t shownBefore = trader.shown.size();
    const auto lateBoxes = [&] {
        std::size_t n = 0;
        for (const TraderAtTheDesk::Shown& shown : trader.shown)
            n += shown.text.startsWith(QStringLiteral("收到迟到的委托应答:")) ? 1 : 0;
        return n;
    };

    server.release();
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_EQ(lateBoxes(), 0u);

    NSReconnObject* recon = pane_->reconObject();
    ASSERT_NE(recon, nullptr);
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return !recon->sessionCurrent() || comm.bneedreloginflag; }, kReading, 1s))
        << comm.bneedreloginflag;
    ASSERT_EQ(server.start(port), port);
    const std::size_t logins = relogins();
    EXPECT_TRUE(clockRunsUntil([&] { return recon->sessionCurrent(); },
                               NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 1s));
    EXPECT_EQ(relogins(), logins + 1);
    EXPECT_EQ(comm.sessionID, broker.lastSession());
    EXPECT_TRUE(hub->clientinfos->m_blocking);
    // Nothing over the locked pane names the order.
    for (std::size_t i = shownBefore; i < trader.shown.size(); ++i)
        EXPECT_FALSE(trader.shown[i].text.contains(QStringLiteral("600000"))) << trader.shown[i].text.toStdString();
    EXPECT_EQ(lateBoxes(), 0u);

    hub->clientinfos->m_blocking = false;
    pane_->unlockscreen();
    EXPECT_TRUE(clockRunsUntil([&] { return lateBoxes() == 1; }, 2s));
    clockRunsUntil([] { return false; }, 1s);
    EXPECT_EQ(lateBoxes(), 1u);
    EXPECT_EQ(received(9), 1u);
}

// The first order goes unanswered past its time-out ("委托结果未知"); the trader types the same
// order again and presses 买入下单. While the copy's confirmation is open the broker answers the
// first. "确定" sends nothing: the late answer is shown, naming the first order's contract, then
// that the copy did not go, and the form the copy filled is emptied as the first order's answer
// in time would have left it. The broker has the one order.
TEST_F(TradeReconnectionLoopbackTest, AFirstOrdersLateAnswerUnderItsCopysConfirmationKeepsTheCopyBack) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    ASSERT_TRUE(anOrderTheBrokerTakesTimesOut(page, trader));
    ASSERT_TRUE(trader.warnings()[0].startsWith(QStringLiteral("委托结果未知:"))) << trader.warnings()[0].toStdString();

    const std::size_t shownBefore = trader.shown.size();
    bool released = false;
    trader.whileOpen = [&] {
        // The broker resumes while the trader reads the copy's confirmation (not another box,
        // such as the list's own time-out); its answer reaches the page meanwhile.
        if (released || !trader.shown.back().text.startsWith(QStringLiteral("请确认以下信息"))) return;
        released = true;
        server.release();
        clockRunsUntil([] { return false; }, 2s);
    };
    // The copy up to its confirmation (its maximum, which would wait behind the held order on
    // the one link, taken as read).
    typeAPriceTheBrokerTakes(page);
    page.doBuySell();
    clockRunsUntil([&] { return released; }, 1s);
    clockRunsUntil([] { return false; }, 2s);

    ASSERT_TRUE(released);
    EXPECT_EQ(received(9), 1u);
    // The boxes about orders: the confirmation, the late answer, what did not go.
    std::vector<QString> told;
    for (std::size_t i = shownBefore; i < trader.shown.size(); ++i)
        if (trader.shown[i].text.contains(QStringLiteral("委托"))) told.push_back(trader.shown[i].text);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("请确认以下信息"))) << told[0].toStdString();
    const QString& late = told[1];
    EXPECT_TRUE(late.startsWith(QStringLiteral("收到迟到的委托应答:\r委托:买入 600000"))) << late.toStdString();
    EXPECT_TRUE(late.contains(QStringLiteral("合同号"))) << late.toStdString();
    EXPECT_EQ(told[2].toStdString(), RequestGate::notSentText(RequestGate::Stop::AnswerWaiting, "委托"));
    EXPECT_EQ(page.codeText(), "");
    EXPECT_FALSE(page.m_bbusy);
}

// The broker answers an order long after its time-out, answering in order: the list the
// page reads again waits behind the order's answer, and so does the heartbeat asked of the
// quiet link after it. The link still owes that answer, so the heartbeat's silence is no
// loss: 15 seconds on, the answer is shown as late, with no relogin.
TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredWhileTheHeartbeatWaitsBehindItIsToldLateWithoutARelogin) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    holdAnswers(9);
    const std::size_t reloginsBefore = relogins();
    const std::size_t heartbeatsBefore = received(0);
    page.handleResult(true, 0);
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    ASSERT_TRUE(clockRunsUntil([&] { return received(0) > heartbeatsBefore; }, 2 * kReading, 1s));
    clockRunsUntil([] { return false; }, 15s, 1s);
    EXPECT_FALSE(comm.breloginflag);

    const std::size_t shownBefore = trader.shown.size();
    server.release();
    ASSERT_TRUE(clockRunsUntil([&] { return trader.shown.size() > shownBefore; }, 2s));
    EXPECT_TRUE(trader.shown[shownBefore].text.startsWith(QStringLiteral("收到迟到的委托应答:\r")))
        << trader.shown[shownBefore].text.toStdString();
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_EQ(relogins(), reloginsBefore);
    EXPECT_FALSE(comm.breloginflag);
    EXPECT_FALSE(comm.bneedreloginflag);
    EXPECT_EQ(trader.notices(), 0u);
    EXPECT_EQ(received(9), 1u);
}

// One 刷新 on 资金股份 while the server has stopped answering (its connections still taken):
// the positions time out, the funds that follow them too, and the link is then taken for
// lost. The trader hears of it by one box, not one per request and another for the link.
TEST_F(TradeReconnectionLoopbackTest, ARefreshMetByAStoppedServerOpensOneBox) {
    TraderAtTheDesk trader;
    programPane();
    pane_->dealSelect(6102, 6);
    pane_->dealTradeProcess(std::string(), 0, 6102, 6, 1, std::string());
    ASSERT_TRUE(clockRunsUntil([&] { return received(10) == 1 && !comm.brecving(); }, 3s));
    const auto held = [this](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
        return broker.answer(r, k).untilRelease();
    };
    server.setDefaultHandler(held);
    server.setHandler(etrade::TradeRequestFrame::kTouchIndex, held);
    server.setHandler(etrade::TradeRequestFrame::kShakeIndex, held);
    auto& userInfo = dynamic_cast<ETradeUserInfoView&>(*pane_->bodyView()->userInfo());
    userInfo.getButtonClick(ETradeFuncBarView::kRefresh);
    ASSERT_TRUE(clockRunsUntil([&] { return comm.breloginflag; }, 2 * kReading, 1s));
    ASSERT_TRUE(clockRunsUntil([&] { return comm.bneedreloginflag; }, 30s, 1s));
    clockRunsUntil([] { return false; }, 20s, 1s);
    EXPECT_EQ(received(10), 2u);  // the funds followed the positions
    ASSERT_EQ(trader.shown.size(), 1u);
    EXPECT_TRUE(trader.shown[0].text.startsWith(QStringLiteral("股份查询失败"))) << trader.shown[0].text.toStdString();
}

// The trader clicks 当日委托 while the lost notice is open and the reconnection's handshake
// waits on a hung server: the refusal adds no box of its own over the notice (a box left
// open would hold the page busy past the session's return), and once the session is back
// the page is read again and shows its row.
TEST_F(TradeReconnectionLoopbackTest, APageRefusedWhileTheServerHangsShowsItsRowsAfterTheRelogin) {
    TraderAtTheDesk trader;
    ETradeMainView& pane = programPaneOnTodaysOrders();
    ASSERT_EQ(todaysOrders().rawDataArray().size(), 1u);
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return trader.notices() == 1; }, 3s));
    holdAnswers(etrade::TradeRequestFrame::kTouchIndex);
    const std::size_t touches = received(etrade::TradeRequestFrame::kTouchIndex);
    ASSERT_EQ(server.start(port), port);
    // The reconnection that retries by itself waits for the handshake's answer.
    ASSERT_TRUE(clockRunsUntil(
        [&] {
            return comm.breloginflag && comm.brecving() && received(etrade::TradeRequestFrame::kTouchIndex) > touches;
        },
        NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 1s));
    // A box left open by the trader stays open until the session is back.
    trader.whileOpen = [&] {
        server.release();
        clockRunsUntil([&] { return pane.reconObject()->sessionCurrent(); }, 3s);
    };
    const std::size_t fromClick = trader.shown.size();
    const std::size_t queriesBefore = received(static_cast<std::int16_t>(todaysOrders().GetQueryindexFromTag() + 1004));
    openTodaysOrders();
    ASSERT_TRUE(clockRunsUntil([&] { return todaysOrders().rawDataArray().empty(); }, 300ms));
    server.release();
    EXPECT_TRUE(clockRunsUntil(
        [&] { return pane.reconObject()->sessionCurrent() && todaysOrders().rawDataArray().size() == 1; }, 3s));
    EXPECT_EQ(todaysOrders().rawDataArray().size(), 1u);
    EXPECT_TRUE(trader.warnings(fromClick).empty()) << trader.warnings(fromClick)[0].toStdString();
    EXPECT_EQ(trader.notices(), 1u);
    EXPECT_GT(received(static_cast<std::int16_t>(todaysOrders().GetQueryindexFromTag() + 1004)), queriesBefore);
}

// The boxes from `from` on whose text starts with `lead`.
std::vector<QString> boxesStartingWith(const TraderAtTheDesk& trader, std::size_t from, const QString& lead) {
    std::vector<QString> out;
    for (std::size_t i = from; i < trader.shown.size(); ++i)
        if (trader.shown[i].text.startsWith(lead)) out.push_back(trader.shown[i].text);
    return out;
}

// How the box of the owed requests' outcomes begins: by what brought the lookup on, a
// reconnection (by default), a login ("登录后,") or a request owed while the session
// answered ("").
QString toldLead(const char* occasion = "连接恢复后,") {
    return QString::fromUtf8(occasion) + QStringLiteral("查得以下结果未知的请求:");
}

bool TradeReconnectionLoopbackTest::transferLostUnread(ETradeBankView& bank, const TraderAtTheDesk& trader,
                                                       QString& told) {
    loseUnread(ETradeBankView::kTransferIndex);
    const std::size_t before = relogins();
    bank.zzjeText->setText(QStringLiteral("1000"));
    bank.handleResult(true, 0);
    const auto toldBoxes = [&] { return boxesStartingWith(trader, 0, toldLead()); };
    if (!clockRunsUntil(
            [&] {
                return relogins() > before && pane_->reconObject()->sessionCurrent() && !comm.breloginflag &&
                    toldBoxes().size() == 1;
            },
            15s))
        return false;
    told = toldBoxes()[0];
    return true;
}

// How that box begins when it tells only late refusals that went unseen.
const QString kAnsweredLead = QStringLiteral("此前收到以下请求的应答,当时未能告知:");

// Whether a box is that of the owed requests' outcomes, whatever brought its lookup on.
bool lookupBox(const QString& text) {
    return text.startsWith(toldLead()) || text.startsWith(toldLead("登录后,")) || text.startsWith(toldLead("")) ||
        text.startsWith(kAnsweredLead) || text.startsWith(QStringLiteral("此前查得以下请求的结果,当时未能告知:"));
}

std::size_t lookupBoxes(const TraderAtTheDesk& trader) {
    return static_cast<std::size_t>(std::count_if(trader.shown.begin(), trader.shown.end(),
                                                  [](const auto& shown) { return lookupBox(shown.text); }));
}

void TradeReconnectionLoopbackTest::leaveFromTheLockAndLogInAgain(const TraderAtTheDesk& trader, const QString& lead,
                                                                  QString& told) {
    pane_->closeButtonClick();
    pane_.reset();
    ASSERT_EQ(hub->owedRequests.size(), 1u);

    hub->clientinfos->m_blocking = false;
    HeldForUnlock::release();
    newPaneOfTheSession();
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, lead).empty(); }, 5s));
    clockRunsUntil([] { return false; }, 1s);
    const std::vector<QString> shown = boxesStartingWith(trader, 0, lead);
    ASSERT_EQ(shown.size(), 1u);
    told = shown[0];
}

void TradeReconnectionLoopbackTest::expectOneBoxOnceTheSessionIsBack(const TraderAtTheDesk& trader,
                                                                     std::atomic<bool>& hung, QString& told) {
    hung = false;
    const std::size_t reloginsBefore = relogins();
    openTodaysOrders();
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, toldLead()).empty(); }, 10s));
    clockRunsUntil([] { return false; }, 3s);
    EXPECT_EQ(relogins(), reloginsBefore + 1);
    const std::vector<QString> shown = boxesStartingWith(trader, 0, toldLead());
    ASSERT_EQ(shown.size(), 1u);
    told = shown[0];
}

// The broker takes an order and then a cancel and answers neither: the cancel's time-out is
// the second in a row, so the next request brings a new connection and a relogin, and the
// old connection's answers can no longer come. Once the session is back the broker's day
// orders say what became of each, told once, in one box that names them as the late box
// does; nothing goes out again.
TEST_F(TradeReconnectionLoopbackTest, AnOrderAndACancelOwedOnADroppedLinkAreToldFromTheDayOrders) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    const std::string price = page.priceText();
    // Not the quantity of the order already in the books: only the new order can be it.
    page.gpnumText->setText(QStringLiteral("200"));
    ETradeWTCancelView cancels(QRectF(0, 0, 800, 240), hub.get(), nullptr, 0);
    cancels.resize(800, 240);
    cancels.setToolbarShowFlag(true);
    cancels.setNtag(7);
    cancels.onviewDidAppear(false);
    ASSERT_TRUE(clockRunsUntil([&] { return cancels.gridModel()->rowCount() == 1; }, 3s));
    std::atomic<bool> hung{true};
    hangTheBrokerWhile(hung);
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 1; }, 1s));
    cancels.tableView()->selectRow(0);
    cancels.myWtCancel();
    const auto unknown = [&] {
        return boxesStartingWith(trader, 0, QStringLiteral("委托结果未知:")).size() +
            boxesStartingWith(trader, 0, QStringLiteral("撤单结果未知:")).size();
    };
    ASSERT_TRUE(clockRunsUntil([&] { return unknown() == 2; }, std::chrono::seconds(2 * comm.njobtimeout + 4), 1s));
    EXPECT_EQ(received(8), 1u);
    // The unknown box names the order, as the late box would.
    const std::vector<QString> orderUnknown = boxesStartingWith(trader, 0, QStringLiteral("委托结果未知:"));
    ASSERT_EQ(orderUnknown.size(), 1u);
    EXPECT_TRUE(orderUnknown[0].startsWith(QStringLiteral("委托结果未知:\r委托:买入 600000")))
        << orderUnknown[0].toStdString();

    // The broker resumes; the trader asks for something, which finds the link stale.
    QString told;
    ASSERT_NO_FATAL_FAILURE(expectOneBoxOnceTheSessionIsBack(trader, hung, told));
    const std::string text = told.toStdString();
    EXPECT_NE(text.find("\r委托:买入 600000"), std::string::npos) << text;
    EXPECT_NE(text.find(",价格" + price + ",数量200股\r委托已提交,合同号2,"), std::string::npos) << text;
    EXPECT_NE(text.find("\r撤销的委托:合同编号1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\r该委托在当日委托中的状态:合同号1,已撤"), std::string::npos) << text;
    EXPECT_TRUE(hub->owedRequests.empty());
    EXPECT_EQ(received(9), 1u);
    EXPECT_EQ(received(8), 1u);
}

// The leaf of the program's function tree named `name` (leading blanks aside); null when the
// tree has none.
const Node* treeLeaf(const ETradeMainView& pane, const std::string& name) {
    for (const auto& top : pane.funcList()->rootNode().children) {
        if (!top->isGroup && top->name == name) return top.get();
        for (const auto& item : top->children)
            if (item->name.substr(std::min(item->name.find_first_not_of(' '), item->name.size())) == name)
                return item.get();
    }
    return nullptr;
}

// The main view's part in a choice of the function tree: the pane lights the function and opens
// its page.
struct TreeChoiceToThePane final : OperProcessDelegate {
    explicit TreeChoiceToThePane(ETradeMainView& shown) : pane(shown) { pane.funcList()->setOperProcessDelegate(this); }
    ~TreeChoiceToThePane() override { pane.funcList()->setOperProcessDelegate(nullptr); }
    TreeChoiceToThePane(const TreeChoiceToThePane&) = delete;
    TreeChoiceToThePane& operator=(const TreeChoiceToThePane&) = delete;
    void getTradeProcess(const std::string& code, std::int32_t setcode, std::int32_t typeID, std::int32_t pareOne,
                         std::int32_t paraTwo, const std::any& pareThree) override {
        pane.dealSelect(typeID, pareOne);
        pane.dealTradeProcess(code, setcode, typeID, pareOne, paraTwo, pareThree);
    }
    ETradeMainView& pane;
};

// A transfer, then the page its answer sends the trader to, 转账查询, chosen in the program's
// function tree: the page lists the broker's transfer in the broker's columns, as the trader
// reads them, and asks no box.
TEST_F(TradeReconnectionLoopbackTest, TheTransferRecordsTheAnswerNamesOpenFromTheTreeAndListTheTransfer) {
    TraderAtTheDesk trader;
    programPane();
    auto* bank = bankPage();
    ASSERT_NE(bank, nullptr);
    bank->zzjeText->setText(QStringLiteral("1000"));
    bank->handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return !trader.shown.empty(); }, 3s));
    EXPECT_EQ(trader.shown.back().text, QStringLiteral("转账请求已提交,请在转账查询中查看转账结果!流水号:1"));

    const TreeChoiceToThePane mainView(*pane_);
    const Node* records = treeLeaf(*pane_, "转账查询");
    ASSERT_NE(records, nullptr) << "the page the answer names is not in the tree";
    pane_->funcList()->clickItem(*records);
    auto* page = dynamic_cast<ETradeUserInfoView*>(pane_->bodyView()->userInfo());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(clockRunsUntil([&] { return page->gridModel()->rowCount() == 1; }, 3s));
    EXPECT_EQ(page->barView()->pageInfoLabel()->text(), QStringLiteral("共1条"));
    const QueryGridModel& grid = *page->gridModel();
    std::map<QString, QString> row;
    for (int k = 0; k < grid.columnCount(); ++k)
        row[grid.headerData(k, Qt::Horizontal, Qt::DisplayRole).toString()] = grid.cellText(0, k);
    EXPECT_EQ(row[QStringLiteral("流水号")], QStringLiteral("1"));
    EXPECT_EQ(row[QStringLiteral("银行代码")], QStringLiteral("0102"));
    EXPECT_EQ(row[QStringLiteral("方向")], QStringLiteral("银行转证券"));
    EXPECT_EQ(row[QStringLiteral("金额")], QStringLiteral("1000.00"));
    EXPECT_EQ(row[QStringLiteral("币种")], QStringLiteral("人民币"));
    EXPECT_EQ(row[QStringLiteral("转账时间")].size(), 8) << row[QStringLiteral("转账时间")].toStdString();
    EXPECT_TRUE(trader.warnings().empty()) << trader.warnings().front().toStdString();
}

// Every page of the program's function tree against the loopback broker, each opened twice:
// none raises a box. A page whose function the broker refuses as not offered says so on the
// page itself, at each visit, as its words under its list: a box at every visit would tell
// nothing new. (A real failure is still told in its box: UserInfoViewTest, WTCancelViewTest.)
TEST_F(TradeReconnectionLoopbackTest, EveryPageOfTheTreeOpensWithoutABoxSayingWhatIsNotOffered) {
    const std::map<std::string, bool> notOffered = {
        {"买入", false},          {"卖出", false},     {"撤单", false},     {"资金股份", false},
        {"当日委托", false},      {"当日成交", false}, {"历史委托", false}, {"历史成交", false},
        {"资金流水", false},      {"转账查询", false}, {"股东列表", false}, {"新股申购", true},
        {"可申购新股查询", true}, {"配号查询", true},  {"中签查询", true},  {"修改密码", false},
    };
    TraderAtTheDesk trader;
    programPane();
    const TreeChoiceToThePane mainView(*pane_);
    std::vector<std::string> leaves;
    for (const auto& top : pane_->funcList()->rootNode().children) {
        if (!top->isGroup) leaves.push_back(top->name);
        for (const auto& item : top->children)
            leaves.push_back(item->name.substr(std::min(item->name.find_first_not_of(' '), item->name.size())));
    }
    ASSERT_EQ(leaves.size(), notOffered.size());
    const QString words = QString::fromUtf8(ETradeFuncBarView::kNotOfferedText);
    const auto saysNotOffered = [&] {
        for (const QLabel* label : pane_->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == words) return true;
        return false;
    };
    for (int visit = 1; visit <= 2; ++visit) {
        for (const std::string& name : leaves) {
            SCOPED_TRACE(name + ", visit " + std::to_string(visit));
            ASSERT_EQ(notOffered.count(name), 1u) << "a page of the tree the table does not name";
            const Node* leaf = treeLeaf(*pane_, name);
            ASSERT_NE(leaf, nullptr);
            const std::size_t before = trader.warnings().size();
            pane_->funcList()->clickItem(*leaf);
            // Long enough for the page's requests and their answers, and any box they bring.
            clockRunsUntil([] { return false; }, 1s);
            EXPECT_EQ(trader.warnings().size(), before) << trader.warnings().back().toStdString();
            EXPECT_EQ(saysNotOffered(), notOffered.at(name));
        }
    }
}

// A transfer into the fund account goes out with the broker silent and is told unknown; the
// list asked next times out too, so the request after it brings a new connection and a
// relogin, and the transfer's late answer can no longer come. Once the session is back the
// transfer records of its bank, today's, say what became of it, told once in one box that
// names it as the late box does; the records page's dates and bank stay as the trader set
// them, and the transfer does not go out again.
TEST_F(TradeReconnectionLoopbackTest, ATransferOwedOnADroppedLinkIsToldFromTheTransferRecords) {
    TraderAtTheDesk trader;
    programPane();
    auto* bank = bankPage();
    ASSERT_NE(bank, nullptr);
    hub->saveDate.nStartDate = 20231201;
    hub->saveDate.nEndDate = 20231215;
    hub->inputSave.yhdm = "9999";
    std::atomic<bool> hung{true};
    hangTheBrokerWhile(hung);
    bank->zzjeText->setText(QStringLiteral("1000"));
    bank->handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(ETradeBankView::kTransferIndex) == 1; }, 1s));
    const QString unknownLead = QStringLiteral("转账结果未知:");
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, unknownLead).empty(); },
                               std::chrono::seconds(comm.njobtimeout + 4), 1s));
    const auto listsAsked = [&] {
        return received(static_cast<std::int16_t>(todaysOrders().GetQueryindexFromTag() + 1004));
    };
    openTodaysOrders();
    ASSERT_TRUE(clockRunsUntil([&] { return listsAsked() == 1; }, 1s));
    ASSERT_TRUE(clockRunsUntil([&] { return !comm.brecving() && comm.queuedRequests() == 0; },
                               std::chrono::seconds(comm.njobtimeout + 4), 1s));

    QString told;
    ASSERT_NO_FATAL_FAILURE(expectOneBoxOnceTheSessionIsBack(trader, hung, told));
    // The broker's 流水号 and its time of the transfer name the record.
    EXPECT_TRUE(told.startsWith(toldLead() +
                                QStringLiteral("\r转账:银行转证券(转入) 工商银行 1000元\r转账已提交,"
                                               "流水号1,银行转证券,金额1000.00,转账时间")))
        << told.toStdString();
    EXPECT_TRUE(hub->owedRequests.empty());
    EXPECT_EQ(received(ETradeBankView::kTransferIndex), 1u);
    // The lookup asked today's records of the transfer's bank, by the pane's own pairs.
    EXPECT_EQ(received(OwedRequestsTeller::kTransferRecordsIndex), 1u);
    for (const etrade::TradeRequest& r : server.requests()) {
        if (r.reqIndex() != OwedRequestsTeller::kTransferRecordsIndex) continue;
        const std::string today = std::to_string(TradeBodyText::localDate(hub->wallClock().now()));
        std::string dates = "&F126=";
        dates += today;
        dates += "&F127=";
        dates += today;
        dates += "&F1101=0102&";
        EXPECT_NE(r.text.find(dates), std::string::npos) << r.text;
    }
    EXPECT_EQ(hub->saveDate.nStartDate, 20231201);
    EXPECT_EQ(hub->saveDate.nEndDate, 20231215);
    EXPECT_EQ(hub->inputSave.yhdm, "9999");
}

// The server never answers an order; meanwhile the trader changes the price and the page
// asks its maximum, which waits behind the order on the link. The order is told unknown,
// the maximum's answer follows and reaches the page, and the next 买入下单 is confirmed and
// sent.
TEST_F(TradeReconnectionLoopbackTest, AMaximumAskedWhileAnOrderWentUnansweredLetsTheNextOrderGo) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    dropTheFirstOrder();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 1; }, 1s));
    const std::size_t maxima = received(5);
    page.gppriceText->setText(QString::fromStdString(page.priceText() == "9.00" ? "9.01" : "9.00"));
    page.priceChanged();
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    ASSERT_TRUE(clockRunsUntil([&] { return received(5) > maxima && !comm.brecving(); }, 2s));
    clockRunsUntil([] { return false; }, 1s);

    typeAPriceTheBrokerTakes(page);
    page.doneButtonClick();
    EXPECT_TRUE(clockRunsUntil([&] { return received(9) == 2; }, 3s));
    clockRunsUntil([&] { return !page.m_bbusy; }, 3s);
    EXPECT_FALSE(page.m_bbusy);
    EXPECT_EQ(received(9), 2u);
}

// An order confirmed just after the server stopped: one box says that it did not go out,
// and no notice of the same loss stands beside it, whether the reconnection was still
// trying or had already put its notice up.
void TradeReconnectionLoopbackTest::expectOneBoxForAnOrderConfirmedAfterTheStop(bool noticeFirst) {
    ETradeWTView& page = programPaneWithAnOrderTyped();
    ETradeMainView& pane = *pane_;
    struct Told {
        QString text;
        bool noticeShown;
    };
    std::vector<Told> told;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told.push_back({modal->text(), pane.lostNotice() && pane.lostNotice()->isVisible()});
            modal->close();
        }
    });
    answerer.start();
    server.stop();
    if (noticeFirst)
        ASSERT_TRUE(clockRunsUntil([&] { return pane.lostNotice() != nullptr; }, 3s));
    else
        ASSERT_TRUE(clockRunsUntil([&] { return comm.breloginflag; }, 300ms));
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return !told.empty(); }, 1s));
    // Whatever the reconnection does next about this loss adds no second box.
    clockRunsUntil([] { return false; }, 3s);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("委托未能发送:"))) << told[0].text.toStdString();
    EXPECT_FALSE(told[0].noticeShown);
    EXPECT_TRUE(pane.lostNotice() == nullptr || !pane.lostNotice()->isVisible());
    EXPECT_EQ(received(9), 0u);
    EXPECT_FALSE(page.m_bbusy);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderConfirmedWhileTheLinkIsBeingRestoredOpensOneBox) {
    expectOneBoxForAnOrderConfirmedAfterTheStop(false);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderConfirmedOverTheLostNoticeOpensOneBox) {
    expectOneBoxForAnOrderConfirmedAfterTheStop(true);
}

// The server hangs while 当日委托 is read again: after the time-out the page says that the
// query failed, not 共0条 (which would read as "the order is not there"); the answer that
// comes after all fills the page, without the page asking again.
TEST_F(TradeReconnectionLoopbackTest, AListWithoutItsAnswerInTimeSaysSoThenShowsTheLateRows) {
    TraderAtTheDesk trader;
    programPaneOnTodaysOrders();
    ETradeWTCancelView& page = todaysOrders();
    const QLabel& total = *page.barView()->pageInfoLabel();
    const auto query = static_cast<std::int16_t>(page.GetQueryindexFromTag() + 1004);
    holdAnswers(query);
    const std::size_t asked = received(query);
    page.getButtonClick(ETradeFuncBarView::kRefresh);
    ASSERT_TRUE(clockRunsUntil([&] { return received(query) == asked + 1; }, 1s));
    EXPECT_TRUE(page.rawDataArray().empty());
    EXPECT_EQ(total.text(), QString::fromUtf8(ETradeFuncBarView::kQueryingText));

    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    ASSERT_EQ(trader.warnings().size(), 1u);
    EXPECT_TRUE(trader.warnings()[0].contains(QStringLiteral("-100"))) << trader.warnings()[0].toStdString();
    EXPECT_EQ(total.text(), QString::fromUtf8(ETradeFuncBarView::kFailedText));
    EXPECT_TRUE(page.rawDataArray().empty());

    server.release();
    ASSERT_TRUE(clockRunsUntil([&] { return page.rawDataArray().size() == 1; }, 2s));
    EXPECT_EQ(total.text(), QStringLiteral("共1条"));
    EXPECT_TRUE(page.IsCanQueryOther());
    EXPECT_EQ(received(query), asked + 1);
    EXPECT_EQ(trader.warnings().size(), 1u);
}

// A server slower than the test's slices of real time (its answer comes 1.5 s after the
// request): the clock waits for the answer on its way rather than timing the request out, as
// it must on a busy machine.
TEST_F(TradeReconnectionLoopbackTest, TheClockWaitsForAnAnswerOnItsWay) {
    TraderAtTheDesk trader;
    programPaneOnTodaysOrders();
    ETradeWTCancelView& page = todaysOrders();
    const auto query = static_cast<std::int16_t>(page.GetQueryindexFromTag() + 1004);
    server.setHandler(query, [this](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
        return broker.answer(r, k).after(1500ms);
    });
    const std::size_t asked = received(query);
    page.getButtonClick(ETradeFuncBarView::kRefresh);
    EXPECT_TRUE(clockRunsUntil([&] { return received(query) == asked + 1 && page.rawDataArray().size() == 1; },
                               std::chrono::seconds(comm.njobtimeout + 2), 1s));
    EXPECT_EQ(page.rawDataArray().size(), 1u);
    EXPECT_TRUE(trader.warnings().empty()) << trader.warnings()[0].toStdString();
}

// The server holds the answer to a first order past its time-out; a second order goes from
// the same page (with the same request key) before the server answers both, in order. Each
// order is shown with its own answer: the second's box is its own acceptance, and the
// first's refusal comes as late, naming the order it answers.
TEST_F(TradeReconnectionLoopbackTest, ASecondOrderFromThePageIsToldItsOwnAnswerAndTheLateOneNamesTheFirst) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    // A price within the day's limits of the broker's market.
    const demomarket::DemoMarket market;
    const demomarket::DayBook book = demomarket::DemoMarket::book(*market.tradable("600000"), 0);
    char price[32];
    std::snprintf(price, sizeof price, "%.2f", static_cast<double>(book.last));
    page.gppriceText->setText(QString::fromLatin1(price));
    // Only the first answer is held; the second waits behind it, as on one link it must.
    std::atomic<int> orders{0};
    server.setHandler(9, [this, &orders](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
        tradeserver::TradeReply reply = broker.answer(r, k);
        if (++orders == 1) reply.untilRelease();
        return reply;
    });
    // Not a whole lot: the broker refuses it.
    page.gpnumText->setText(QStringLiteral("150"));
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 1; }, 1s));
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    EXPECT_TRUE(trader.warnings()[0].startsWith(QStringLiteral("委托结果未知:"))) << trader.warnings()[0].toStdString();

    const std::size_t shownBefore = trader.shown.size();
    page.gppriceText->setText(QString::fromLatin1(price));
    page.gpnumText->setText(QStringLiteral("100"));
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 2; }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    server.release();
    const auto orderBoxes = [&] {
        std::vector<TraderAtTheDesk::Shown> out;
        for (std::size_t i = shownBefore; i < trader.shown.size(); ++i)
            if (trader.shown[i].text.contains(QStringLiteral("委托")) &&
                !trader.shown[i].text.startsWith(QStringLiteral("错误信息")))
                out.push_back(trader.shown[i]);
        return out;
    };
    clockRunsUntil([&] { return orderBoxes().size() >= 2; }, 2s);
    clockRunsUntil([] { return false; }, 1s);

    const std::vector<TraderAtTheDesk::Shown> told = orderBoxes();
    const auto isLate = [](const TraderAtTheDesk::Shown& t) {
        return t.text.startsWith(QStringLiteral("收到迟到的委托应答:"));
    };
    // The second order's own box: its acceptance, not the first order's refusal.
    const auto own = std::find_if_not(told.begin(), told.end(), isLate);
    ASSERT_NE(own, told.end());
    EXPECT_TRUE(own->information);
    EXPECT_TRUE(own->text.startsWith(QStringLiteral("委托已提交"))) << own->text.toStdString();
    // The first order's refusal, late, naming it.
    const auto late = std::find_if(told.begin(), told.end(), isLate);
    ASSERT_NE(late, told.end());
    EXPECT_FALSE(late->information);
    EXPECT_TRUE(late->text.startsWith(QStringLiteral("收到迟到的委托应答:\r委托:买入 600000")))
        << late->text.toStdString();
    EXPECT_TRUE(late->text.contains(QStringLiteral(",数量150股\r"))) << late->text.toStdString();
    EXPECT_TRUE(late->text.contains(QStringLiteral("100股的整数倍"))) << late->text.toStdString();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(received(9), 2u);
    EXPECT_EQ(trader.notices(), 0u);
}

// The boxes about orders shown from `from` on, their answers' own (the owed ones' lookup
// tells apart).
std::vector<TraderAtTheDesk::Shown> orderBoxes(const TraderAtTheDesk& trader, std::size_t from) {
    std::vector<TraderAtTheDesk::Shown> out;
    for (std::size_t i = from; i < trader.shown.size(); ++i)
        if (trader.shown[i].text.contains(QStringLiteral("委托")) &&
            !trader.shown[i].text.startsWith(QStringLiteral("错误信息")) && !lookupBox(trader.shown[i].text))
            out.push_back(trader.shown[i]);
    return out;
}

void TradeReconnectionLoopbackTest::expectAnOrderToldAfterItsPageIsLeft(bool late, bool forTodaysOrders) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    holdAnswers(9);
    const std::size_t shownBefore = trader.shown.size();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 1; }, 1s));
    ASSERT_TRUE(page.m_bbusy);
    // The natural move while "正在委托…": another page.
    if (forTodaysOrders) {
        openTodaysOrders();
    } else {
        pane_->dealSelect(6102, 6);
        pane_->dealTradeProcess(std::string(), 0, 6102, 6, 1, std::string());
    }
    ASSERT_FALSE(page.isVisibleTo(pane_.get()));
    // The server holds the answer a while (and has taken the order in hand before the release).
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_TRUE(orderBoxes(trader, shownBefore).empty());
    if (late) {
        ASSERT_TRUE(clockRunsUntil([&] { return !orderBoxes(trader, shownBefore).empty(); },
                                   std::chrono::seconds(comm.njobtimeout + 2), 1s));
    }
    server.release();
    clockRunsUntil([&] { return orderBoxes(trader, shownBefore).size() >= (late ? 2u : 1u); }, 3s);
    clockRunsUntil([] { return false; }, 1s);

    const std::vector<TraderAtTheDesk::Shown> told = orderBoxes(trader, shownBefore);
    if (late) {
        ASSERT_EQ(told.size(), 2u);
        EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("委托结果未知:"))) << told[0].text.toStdString();
        EXPECT_TRUE(told[1].text.startsWith(QStringLiteral("收到迟到的委托应答:\r委托:买入 600000")))
            << told[1].text.toStdString();
        EXPECT_TRUE(told[1].text.contains(QStringLiteral("委托已提交,合同号"))) << told[1].text.toStdString();
        EXPECT_TRUE(told[1].information);
    } else {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("委托已提交,合同号"))) << told[0].text.toStdString();
        EXPECT_TRUE(told[0].information);
    }
    EXPECT_FALSE(page.m_bbusy);
    EXPECT_EQ(received(9), 1u);
    EXPECT_EQ(trader.notices(), 0u);
}

// The trader leaves the order page while its order is out: the order's outcome is told all
// the same, once, whether its answer comes in time or after its time-out, and whether the
// page left for is 资金股份 or 当日委托.
TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredInTimeAfterItsPageWasLeftForTheHoldingsIsTold) {
    expectAnOrderToldAfterItsPageIsLeft(false, false);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredLateAfterItsPageWasLeftForTheHoldingsIsTold) {
    expectAnOrderToldAfterItsPageIsLeft(true, false);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredLateAfterItsPageWasLeftForTodaysOrdersIsTold) {
    expectAnOrderToldAfterItsPageIsLeft(true, true);
}

// The server never answers a first order (it dropped it); the second order from the same
// page is answered in time. The answer is the second order's own: not taken for the first
// one's late answer, and the second is not told "unknown". The page sends the second under a
// window index of its own: the link may still be looking out for the first one's answer
// (other traffic answered between the two ends that wait, but need not come), and under the
// first one's key the second's answer would be taken for it.
TEST_F(TradeReconnectionLoopbackTest, AnOrderTheServerDroppedLeavesTheNextOrdersAnswerItsOwn) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    dropTheFirstOrder();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 1; }, 1s));
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    EXPECT_TRUE(trader.warnings()[0].startsWith(QStringLiteral("委托结果未知:"))) << trader.warnings()[0].toStdString();

    const std::size_t shownBefore = trader.shown.size();
    typeAPriceTheBrokerTakes(page);
    page.gpnumText->setText(QStringLiteral("200"));
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 2; }, 3s));
    clockRunsUntil([&] { return !orderBoxes(trader, shownBefore).empty(); }, 3s);
    clockRunsUntil([] { return false; }, 1s);

    const std::vector<TraderAtTheDesk::Shown> told = orderBoxes(trader, shownBefore);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith(QStringLiteral("委托已提交,合同号"))) << told[0].text.toStdString();
    EXPECT_TRUE(told[0].information);
    EXPECT_FALSE(page.m_bbusy);
    EXPECT_EQ(received(9), 2u);
    std::vector<std::int16_t> windows;
    for (const etrade::TradeRequest& r : server.requests())
        if (r.reqIndex() == 9) windows.push_back(r.winIndex());
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_NE(windows[0], windows[1]);
}

// A box the trader leaves open for longer than the silence after which the link counts as
// gone: an order's acceptance, its refusal, its unknown outcome. As in the program, the loop
// runs behind a box unless the box was opened inside one of its turns (the window system's
// driver never nests them). The heartbeat goes on meanwhile, so the link stays current: no
// relogin when the box is dismissed.
void TradeReconnectionLoopbackTest::expectTheHeartbeatWhileAnOrdersBoxIsOpen(OrderOutcome outcome) {
    struct Reading final : platform::ui::AlertSink {
        TradeReconnectionLoopbackTest& test;
        platform::ui::AlertSink* previous;
        std::vector<QString> texts;
        bool heldTheLoop = false;  // opened inside a turn of the trade loop
        std::size_t heartbeatsWhileOpen = 0;
        explicit Reading(TradeReconnectionLoopbackTest& t) : test(t), previous(platform::ui::Alert::sink()) {
            platform::ui::Alert::setSink(this);
        }
        ~Reading() override { platform::ui::Alert::setSink(previous); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        void read(const QString& text) {
            texts.push_back(text);
            if (texts.size() > 1) return;
            const std::size_t before = test.received(0);
            heldTheLoop = test.inLoop > 0;
            if (heldTheLoop)
                test.fake.clock().advance(kReading);
            else
                test.clockRunsUntil([] { return false; }, kReading, 1s);
            heartbeatsWhileOpen = test.received(0) - before;
        }
        platform::ui::AlertAnswer answer(const QString&, const QString& text, bool) override {
            read(text);
            return platform::ui::AlertAnswer::Ok;
        }
        void informed(const QString&, const QString& text) override { read(text); }
    };
    ETradeWTView& page = programPaneWithAnOrderTyped();
    if (outcome == OrderOutcome::Accepted) typeAPriceTheBrokerTakes(page);
    if (outcome == OrderOutcome::Refused) page.gpnumText->setText(QStringLiteral("150"));  // not a whole lot
    // The broker never answers that order, and goes on answering the rest.
    if (outcome == OrderOutcome::Unknown)
        server.setHandler(9, [](const etrade::TradeRequest&, const etrade::TradePacketKey&) {
            return tradeserver::TradeReply::silence();
        });
    Reading trader(*this);
    const std::size_t reloginsBefore = relogins();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return !trader.texts.empty(); }, std::chrono::seconds(comm.njobtimeout + 2),
                               outcome == OrderOutcome::Unknown ? 1s : 100ms));
    const std::string told = trader.texts[0].toStdString();
    const char* lead = outcome == OrderOutcome::Accepted ? "委托已提交"
        : outcome == OrderOutcome::Refused               ? "委托失败"
                                                         : "委托结果未知";
    EXPECT_EQ(told.rfind(lead, 0), 0u) << told;
    EXPECT_FALSE(trader.heldTheLoop);
    EXPECT_GE(trader.heartbeatsWhileOpen, 2u);
    // Dismissed: the link is still current; nothing brings a relogin.
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_EQ(relogins(), reloginsBefore);
    EXPECT_FALSE(comm.breloginflag);
    EXPECT_FALSE(comm.bneedreloginflag);
}

TEST_F(TradeReconnectionLoopbackTest, TheHeartbeatGoesOnWhileAnAcceptedOrdersBoxIsOpen) {
    expectTheHeartbeatWhileAnOrdersBoxIsOpen(OrderOutcome::Accepted);
}

TEST_F(TradeReconnectionLoopbackTest, TheHeartbeatGoesOnWhileARefusedOrdersBoxIsOpen) {
    expectTheHeartbeatWhileAnOrdersBoxIsOpen(OrderOutcome::Refused);
}

TEST_F(TradeReconnectionLoopbackTest, TheHeartbeatGoesOnWhileTheUnknownOutcomesBoxIsOpen) {
    expectTheHeartbeatWhileAnOrdersBoxIsOpen(OrderOutcome::Unknown);
}

// The link closes with an order, then a cancel, then a transfer on the wire, each before its
// time-out: no late answer can come to any of them. Each is owed at once, and once the
// session is back the broker's records say what became of it, told once; none goes out again.
TEST_F(TradeReconnectionLoopbackTest, ARequestOnTheWireWhenTheLinkClosesIsToldOnceTheSessionIsBack) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    page.gpnumText->setText(QStringLiteral("200"));
    const auto toldBoxes = [&] { return boxesStartingWith(trader, 0, toldLead()); };
    const auto relogged = [&](std::size_t before) {
        return relogins() > before && pane_->reconObject()->sessionCurrent() && !comm.breloginflag;
    };

    closeTheLinkOn(9);
    std::size_t before = relogins();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 1; }, 15s));
    EXPECT_NE(toldBoxes()[0].toStdString().find("\r委托:买入 600000"), std::string::npos);
    EXPECT_NE(toldBoxes()[0].toStdString().find(",数量200股\r委托已提交,合同号2,"), std::string::npos)
        << toldBoxes()[0].toStdString();

    ETradeWTCancelView cancels(QRectF(0, 0, 800, 240), hub.get(), nullptr, 0);
    cancels.resize(800, 240);
    cancels.setToolbarShowFlag(true);
    cancels.setNtag(7);
    cancels.onviewDidAppear(false);
    ASSERT_TRUE(clockRunsUntil([&] { return cancels.gridModel()->rowCount() == 2; }, 3s));
    closeTheLinkOn(8);
    before = relogins();
    cancels.tableView()->selectRow(0);
    cancels.myWtCancel();
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 2; }, 15s));
    EXPECT_NE(toldBoxes()[1].toStdString().find("\r撤销的委托:合同编号"), std::string::npos)
        << toldBoxes()[1].toStdString();
    EXPECT_NE(toldBoxes()[1].toStdString().find("\r该委托在当日委托中的状态:合同号"), std::string::npos)
        << toldBoxes()[1].toStdString();

    auto* bank = bankPage();
    ASSERT_NE(bank, nullptr);
    closeTheLinkOn(ETradeBankView::kTransferIndex);
    before = relogins();
    bank->zzjeText->setText(QStringLiteral("1000"));
    bank->handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 3; }, 15s));
    EXPECT_TRUE(toldBoxes()[2].startsWith(toldLead() +
                                          QStringLiteral("\r转账:银行转证券(转入) 工商银行 1000元\r"
                                                         "转账已提交,流水号1,银行转证券,金额1000.00,"
                                                         "转账时间")))
        << toldBoxes()[2].toStdString();

    clockRunsUntil([] { return false; }, 3s);
    EXPECT_EQ(toldBoxes().size(), 3u);
    EXPECT_TRUE(hub->owedRequests.empty());
    EXPECT_EQ(received(9), 1u);
    EXPECT_EQ(received(8), 1u);
    EXPECT_EQ(received(ETradeBankView::kTransferIndex), 1u);
}

// A broker that numbers no transfer (no 流水号 in its answer nor in its records) books a
// transfer into the fund account while the link goes with its answer; then the identical
// transfer goes with the link as the broker restarts (its session table new, its books kept)
// before reading it. The first is told as sent, by its record; the second, finding that record
// alone, as not sent: the one transfer the broker holds is never told as two.
TEST_F(TradeReconnectionLoopbackTest, TwoIdenticalTransfersLostAroundABrokerRestartNeverTellOneRecordTwice) {
    TraderAtTheDesk trader;
    broker.numberTransfers(false);
    programPane();
    auto* bank = bankPage();
    ASSERT_NE(bank, nullptr);
    const auto toldBoxes = [&] { return boxesStartingWith(trader, 0, toldLead()); };
    const auto relogged = [&](std::size_t before) {
        return relogins() > before && pane_->reconObject()->sessionCurrent() && !comm.breloginflag;
    };
    const QString transfer = toldLead() + QStringLiteral("\r转账:银行转证券(转入) 工商银行 1000元\r");

    closeTheLinkOn(ETradeBankView::kTransferIndex);
    std::size_t before = relogins();
    bank->zzjeText->setText(QStringLiteral("1000"));
    bank->handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 1; }, 15s));
    EXPECT_TRUE(toldBoxes()[0].startsWith(transfer + QStringLiteral("转账已提交,银行转证券,金额1000.00,转账时间")))
        << toldBoxes()[0].toStdString();

    loseUnread(ETradeBankView::kTransferIndex);
    before = relogins();
    bank->zzjeText->setText(QStringLiteral("1000"));
    bank->handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 2; }, 15s));
    EXPECT_EQ(toldBoxes()[1], transfer + QStringLiteral("未在转账记录中找到,转账未送达"));
    clockRunsUntil([] { return false; }, 3s);
    EXPECT_EQ(toldBoxes().size(), 2u);
    EXPECT_TRUE(hub->owedRequests.empty());
    EXPECT_EQ(received(ETradeBankView::kTransferIndex), 2u);
}

// A broker that numbers no transfers: 银行转证券 1000 made first elsewhere on the account (here
// by this terminal, then forgotten, as another terminal's), the trader's identical one
// accepted in time, then an identical one the broker never reads (the link goes as it
// arrives). Nothing tells the broker's clock, so the accepted one may be either row: the lost
// one is never told as made by either, and both rows are named for the trader to judge.
TEST_F(TradeReconnectionLoopbackTest, ALostTransferIsNeverToldTheRowOfOneAcceptedWithoutANumberOrMadeElsewhere) {
    TraderAtTheDesk trader;
    broker.numberTransfers(false);
    programPane();
    auto* bank = bankPage();
    ASSERT_NE(bank, nullptr);
    const auto transfer = [&] {
        const std::size_t before = received(ETradeBankView::kTransferIndex);
        bank->zzjeText->setText(QStringLiteral("1000"));
        bank->handleResult(true, 0);
        return clockRunsUntil([&] { return received(ETradeBankView::kTransferIndex) > before && !comm.brecving(); },
                              3s);
    };
    ASSERT_TRUE(transfer());
    hub->answeredNumbers = {};
    ASSERT_TRUE(transfer());
    ASSERT_EQ(hub->answeredNumbers.serials.size(), 1u);

    QString told;
    ASSERT_TRUE(transferLostUnread(*bank, trader, told));
    EXPECT_TRUE(told.startsWith(toldLead() +
                                QStringLiteral("\r转账:银行转证券(转入) 工商银行 1000元\r"
                                               "转账记录中有2笔与之相同的转账,其中可能有1笔是此前已受理的相同转账"
                                               "(未给出流水号),无法确定是否有一笔为该转账,请在“资金流水”中核对:")))
        << told.toStdString();
    EXPECT_EQ(told.count(QStringLiteral("银行转证券,金额1000.00,转账时间")), 2) << told.toStdString();
    EXPECT_EQ(received(ETradeBankView::kTransferIndex), 3u);
}

// Two transfers of 1000 answered with their 流水号, then the broker lists its books without
// them (a broker whose answers carry the number and whose records do not), and an identical
// transfer goes with the link before the broker reads it: the two records are the two
// answered, and the lost one is told as not sent, never as possibly either of them.
TEST_F(TradeReconnectionLoopbackTest, ALostTransferBesideOnesAnsweredWithTheirNumbersListedWithoutIsNotSent) {
    TraderAtTheDesk trader;
    programPane();
    auto* bank = bankPage();
    ASSERT_NE(bank, nullptr);
    for (std::size_t i = 1; i <= 2; ++i) {
        bank->zzjeText->setText(QStringLiteral("1000"));
        bank->handleResult(true, 0);
        ASSERT_TRUE(
            clockRunsUntil([&] { return received(ETradeBankView::kTransferIndex) == i && !comm.brecving(); }, 3s));
    }
    ASSERT_EQ(hub->answeredNumbers.serials.size(), 2u);

    broker.numberTransfers(false);
    QString told;
    ASSERT_TRUE(transferLostUnread(*bank, trader, told));
    EXPECT_EQ(told.toStdString(),
              toldLead().toStdString() + "\r转账:银行转证券(转入) 工商银行 1000元\r未在转账记录中找到,转账未送达");
    EXPECT_EQ(received(ETradeBankView::kTransferIndex), 3u);
}

// The broker's clock 45 s ahead of ours for an order answered, then put 4 min behind (its
// clock put right, or another of its sites) for the same order placed again, whose answer goes
// with the link: the broker has it, and the lookup never says it did not arrive, names its
// row and never the order answered.
TEST_F(TradeReconnectionLoopbackTest, AnOrderLostAfterTheBrokersClockChangedIsNeverToldNotSent) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    const auto toldBoxes = [&] { return boxesStartingWith(trader, 0, toldLead()); };
    const auto relogged = [&](std::size_t before) {
        return relogins() > before && pane_->reconObject()->sessionCurrent() && !comm.breloginflag;
    };
    brokerClock->set(std::chrono::system_clock::now() + 45s);
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return hub->answeredNumbers.contracts.size() == 1; }, 3s));
    const std::string answered = hub->answeredNumbers.contracts.begin()->first.second;
    clockRunsUntil([] { return false; }, 1s);

    brokerClock->set(std::chrono::system_clock::now() - 240s);
    for (const char c : std::string("600000")) page.gpcodeText->insert(QString(QChar(c)));
    page.OnUpdateSetCode(1);
    ASSERT_TRUE(clockRunsUntil([&] { return !comm.brecving() && comm.queuedRequests() == 0; }, 3s));
    typeAPriceTheBrokerTakes(page);
    page.gpnumText->setText(QStringLiteral("100"));
    closeTheLinkOn(9);
    const std::size_t before = relogins();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 1; }, 15s));
    const std::string told = toldBoxes()[0].toStdString();
    EXPECT_NE(told.find("\r委托:买入 600000"), std::string::npos) << told;
    EXPECT_EQ(told.find("未送达"), std::string::npos) << told;
    EXPECT_EQ(told.find("合同号" + answered + ","), std::string::npos) << told;
    EXPECT_NE(told.find("合同号"), std::string::npos) << told;
    EXPECT_EQ(received(9), 2u);
}

// The broker drops an order and answers the next: the first one's late answer can no longer
// come while the session never left. It is looked up at once, not at a return of the session
// that may never come, and told once.
TEST_F(TradeReconnectionLoopbackTest, AnOrderTheServerDroppedIsLookedUpWhileTheSessionStays) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    dropTheFirstOrder();
    const std::size_t reloginsBefore = relogins();
    page.handleResult(true, 0);
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    typeAPriceTheBrokerTakes(page);
    page.gpnumText->setText(QStringLiteral("200"));
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(9) == 2; }, 3s));
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, toldLead("")).empty(); }, 5s));
    clockRunsUntil([] { return false; }, 3s);
    const std::vector<QString> told = boxesStartingWith(trader, 0, toldLead(""));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].toStdString().find("\r委托:买入 600000"), std::string::npos) << told[0].toStdString();
    EXPECT_NE(told[0].toStdString().find(",数量100股\r未在当日委托中找到,委托未送达"), std::string::npos)
        << told[0].toStdString();
    EXPECT_TRUE(hub->owedRequests.empty());
    EXPECT_EQ(relogins(), reloginsBefore);
    EXPECT_EQ(received(9), 2u);
}

// A page that goes (as a refused relogin takes the pane away) with an order given up: its
// late answer can reach nobody now. The next login of the account looks it up and tells it.
TEST_F(TradeReconnectionLoopbackTest, AnOrderGivenUpOnAPageThatGoesIsLookedUpAtTheNextLogin) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    dropTheFirstOrder();
    page.handleResult(true, 0);
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    const std::size_t lookups = received(OwedRequestsTeller::kDayOrdersIndex);
    pane_.reset();
    EXPECT_EQ(hub->owedRequests.size(), 1u);

    newPaneOfTheSession();
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, toldLead("登录后,")).empty(); }, 5s));
    clockRunsUntil([] { return false; }, 2s);
    const std::vector<QString> told = boxesStartingWith(trader, 0, toldLead("登录后,"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].toStdString().find("\r委托:买入 600000"), std::string::npos) << told[0].toStdString();
    EXPECT_NE(told[0].toStdString().find("\r未在当日委托中找到,委托未送达"), std::string::npos)
        << told[0].toStdString();
    EXPECT_EQ(received(OwedRequestsTeller::kDayOrdersIndex), lookups + 1);
    EXPECT_TRUE(hub->owedRequests.empty());
}

// The trader is away, the pane idle-locked, and the broker answers an order given up after its
// time-out: its box waits for the unlock. Someone leaves from the lock instead. The question
// does not call the order awaited (its answer came) but names it as looked up at the next
// login; that login names the broker's own row of it, never "未送达", though its contract
// number is among those answered.
TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredWhileLockedAndLeftFromTheLockIsToldAtTheNextLogin) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    ASSERT_TRUE(anOrderTheBrokerTakesTimesOut(page, trader));
    hub->clientinfos->m_blocking = true;
    pane_->showlockscreen();
    const std::size_t answeredBefore = hub->answeredNumbers.contracts.size();
    server.release();
    ASSERT_TRUE(clockRunsUntil([&] { return hub->answeredNumbers.contracts.size() > answeredBefore; }, 2s));
    for (const TraderAtTheDesk::Shown& shown : trader.shown)
        EXPECT_FALSE(shown.text.startsWith(QStringLiteral("收到迟到的委托应答:"))) << shown.text.toStdString();

    const std::string question = LeaveQuestion::of(hub.get()).text;
    EXPECT_EQ(question.find("尚未收到结果"), std::string::npos) << question;
    EXPECT_EQ(question.find("结果仍未知"), std::string::npos) << question;
    EXPECT_NE(question.find("以下请求已收到应答,尚未显示,其结果将在该账户下次登录后告知:\r委托:买入 600000"),
              std::string::npos)
        << question;
    // Told under the heading of an answer that came unseen, never as one of unknown outcome.
    QString told;
    ASSERT_NO_FATAL_FAILURE(leaveFromTheLockAndLogInAgain(trader, kAnsweredLead, told));
    EXPECT_NE(told.toStdString().find("\r委托:买入 600000"), std::string::npos) << told.toStdString();
    EXPECT_NE(told.toStdString().find("\r委托已提交,合同号"), std::string::npos) << told.toStdString();
    EXPECT_EQ(told.toStdString().find("未送达"), std::string::npos) << told.toStdString();
    // The box of the session left never opens over the next.
    for (const TraderAtTheDesk::Shown& shown : trader.shown)
        EXPECT_FALSE(shown.text.startsWith(QStringLiteral("收到迟到的委托应答:"))) << shown.text.toStdString();
    EXPECT_EQ(received(9), 1u);
}

// The same, the broker refusing the order (not a whole lot) in its late answer: the refusal's
// words are told at the next login as that answer's outcome; the order is not looked up as
// one of unknown outcome, so it is neither said not to have arrived nor named by a row.
TEST_F(TradeReconnectionLoopbackTest, AnOrderRefusedWhileLockedAndLeftFromTheLockIsToldItsWordsAtTheNextLogin) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    page.gpnumText->setText(QStringLiteral("150"));
    ASSERT_TRUE(anOrderTheBrokerTakesTimesOut(page, trader));
    hub->clientinfos->m_blocking = true;
    pane_->showlockscreen();
    server.release();
    ASSERT_TRUE(clockRunsUntil([&] { return TimedOutRequests::allOut().empty(); }, 2s));
    for (const TraderAtTheDesk::Shown& shown : trader.shown)
        EXPECT_FALSE(shown.text.startsWith(QStringLiteral("收到迟到的委托应答:"))) << shown.text.toStdString();
    const std::size_t lookups = received(OwedRequestsTeller::kDayOrdersIndex);
    QString told;
    ASSERT_NO_FATAL_FAILURE(leaveFromTheLockAndLogInAgain(trader, kAnsweredLead, told));
    EXPECT_TRUE(boxesStartingWith(trader, 0, toldLead("登录后,")).empty());
    const std::string text = told.toStdString();
    EXPECT_NE(text.find("\r委托:买入 600000"), std::string::npos) << text;
    EXPECT_NE(text.find(",数量150股\r委托失败,证券系统返回的原因:"), std::string::npos) << text;
    EXPECT_NE(text.find("100股的整数倍"), std::string::npos) << text;
    EXPECT_EQ(text.find("未送达"), std::string::npos) << text;
    EXPECT_EQ(text.find("委托已提交"), std::string::npos) << text;
    EXPECT_EQ(received(OwedRequestsTeller::kDayOrdersIndex), lookups);
    EXPECT_TRUE(hub->owedRequests.empty());
    EXPECT_EQ(received(9), 1u);
}

void TradeReconnectionLoopbackTest::expectAnAnswerInTimeWhileLockedToldAtTheNextLogin(AnsweredRequest request) {
    TraderAtTheDesk trader;
    std::int16_t reqIndex = 9;
    switch (request) {
    case AnsweredRequest::Order: {
        ETradeWTView& page = programPaneWithAnOrderTyped();
        typeAPriceTheBrokerTakes(page);
        holdAnswers(reqIndex);
        page.handleResult(true, 0);
        break;
    }
    case AnsweredRequest::Cancel:
        reqIndex = 8;
        programPaneOnTodaysOrders();
        holdAnswers(reqIndex);
        todaysOrders().tableView()->selectRow(0);
        todaysOrders().myWtCancel();
        break;
    case AnsweredRequest::Transfer: {
        reqIndex = ETradeBankView::kTransferIndex;
        programPane();
        auto* bank = bankPage();
        ASSERT_NE(bank, nullptr);
        holdAnswers(reqIndex);
        bank->zzjeText->setText(QStringLiteral("1000"));
        bank->handleResult(true, 0);
        break;
    }
    }
    ASSERT_TRUE(clockRunsUntil([&] { return received(reqIndex) == 1; }, 1s));
    ASSERT_EQ(TimedOutRequests::allOut().size(), 1u);
    const std::size_t shownBefore = trader.shown.size();
    hub->clientinfos->m_blocking = true;
    pane_->showlockscreen();
    // The broker has its answer held by then, well within the request's time-out.
    clockRunsUntil([] { return false; }, 500ms);
    server.release();
    ASSERT_TRUE(clockRunsUntil([&] { return TimedOutRequests::allOut().empty(); }, 2s));
    clockRunsUntil([] { return false; }, 500ms);
    EXPECT_EQ(trader.shown.size(), shownBefore);
    ASSERT_EQ(TimedOutRequests::allUntold().size(), 1u);
    const std::string named = OwedRequestsKept::named(TimedOutRequests::allUntold()[0]);

    const std::string question = LeaveQuestion::of(hub.get()).text;
    EXPECT_EQ(question.find("尚未收到结果"), std::string::npos) << question;
    EXPECT_EQ(question.find("结果仍未知"), std::string::npos) << question;
    EXPECT_NE(question.find("以下请求已收到应答,尚未显示,其结果将在该账户下次登录后告知:\r" + named), std::string::npos)
        << question;
    // Told under the heading of an answer that came unseen, never as one of unknown outcome.
    QString told;
    ASSERT_NO_FATAL_FAILURE(leaveFromTheLockAndLogInAgain(trader, kAnsweredLead, told));
    const std::string text = told.toStdString();
    const char* said = request == AnsweredRequest::Order ? "\r委托已提交,合同号"
        : request == AnsweredRequest::Cancel             ? "\r该委托在当日委托中的状态:合同号1,已撤"
                                                         : "\r转账已提交";
    EXPECT_NE(text.find("\r" + named + "\r"), std::string::npos) << text;
    EXPECT_NE(text.find(said), std::string::npos) << text;
    EXPECT_EQ(text.find("未送达"), std::string::npos) << text;
    // The box of the session left never opens over the next: the question to leave and the
    // next login's box are all that the trader sees.
    EXPECT_EQ(trader.shown.size(), shownBefore + 2);
    for (std::size_t i = shownBefore; i < trader.shown.size(); ++i)
        EXPECT_TRUE(trader.shown[i].text.startsWith(kAnsweredLead) ||
                    trader.shown[i].text.startsWith(QStringLiteral("你确定要退出交易系统吗")))
            << trader.shown[i].text.toStdString();
    EXPECT_TRUE(hub->owedRequests.empty());
    EXPECT_EQ(received(reqIndex), 1u);
}

// The trader confirms an order, a cancel or a transfer and the pane locks before the broker's
// answer, which comes in time: its box waits for the unlock. Someone leaves from the lock
// instead: the question names the request as told at the next login (not as awaited), and
// that login tells it by what the answer said, once.
TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredInTimeWhileLockedAndLeftFromTheLockIsToldAtTheNextLogin) {
    expectAnAnswerInTimeWhileLockedToldAtTheNextLogin(AnsweredRequest::Order);
}

TEST_F(TradeReconnectionLoopbackTest, ACancelAnsweredInTimeWhileLockedAndLeftFromTheLockIsToldAtTheNextLogin) {
    expectAnAnswerInTimeWhileLockedToldAtTheNextLogin(AnsweredRequest::Cancel);
}

TEST_F(TradeReconnectionLoopbackTest, ATransferAnsweredInTimeWhileLockedAndLeftFromTheLockIsToldAtTheNextLogin) {
    expectAnAnswerInTimeWhileLockedToldAtTheNextLogin(AnsweredRequest::Transfer);
}

// The broker takes an order and the link goes with its answer; once the session is back the
// lookup names its row. The same order again, and the link goes before the broker reads it:
// the new connection has no answer to tell the broker's clock by, and the one row alike is
// the first order's, told already. The second is told not sent, never by that row.
TEST_F(TradeReconnectionLoopbackTest, AnOrderLostTwiceAroundAReconnectionIsNeverToldAsTheFirstOnesRow) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    const auto toldBoxes = [&] { return boxesStartingWith(trader, 0, toldLead()); };
    const auto relogged = [&](std::size_t before) {
        return relogins() > before && pane_->reconObject()->sessionCurrent() && !comm.breloginflag;
    };
    closeTheLinkOn(9);
    std::size_t before = relogins();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 1; }, 15s));
    EXPECT_NE(toldBoxes()[0].toStdString().find(",数量100股\r委托已提交,合同号2,"), std::string::npos)
        << toldBoxes()[0].toStdString();

    if (page.codeText() != "600000") {
        for (const char c : std::string("600000")) page.gpcodeText->insert(QString(QChar(c)));
        page.OnUpdateSetCode(1);
    }
    ASSERT_TRUE(clockRunsUntil([&] { return !comm.brecving() && comm.queuedRequests() == 0; }, 3s));
    typeAPriceTheBrokerTakes(page);
    page.gpnumText->setText(QStringLiteral("100"));
    server.setHandler(9, [](const etrade::TradeRequest&, const etrade::TradePacketKey&) {
        return tradeserver::TradeReply::closeConnection();
    });
    before = relogins();
    page.handleResult(true, 0);
    ASSERT_TRUE(clockRunsUntil([&] { return relogged(before) && toldBoxes().size() == 2; }, 15s));
    const std::string told = toldBoxes()[1].toStdString();
    EXPECT_NE(told.find(",数量100股\r未在当日委托中找到,委托未送达"), std::string::npos) << told;
    EXPECT_EQ(told.find("合同号2"), std::string::npos) << told;
    EXPECT_EQ(received(9), 2u);
    EXPECT_TRUE(hub->owedRequests.empty());
}

// The trader quits with an order owed: the quit box names it, it waits in a file of the
// user's alone, and the next run's login of that account looks it up and tells it once;
// another account's login leaves it be.
TEST_F(TradeReconnectionLoopbackTest, AnOrderOwedAtQuitIsNamedKeptAndToldAtTheAccountsNextLogin) {
    TraderAtTheDesk trader;
    programPane();
    OwedRequest owed;
    owed.account = "10000001";
    owed.what = "买入 600000,价格9.50,数量300股";
    owed.code = "600000";
    owed.side = 0;
    owed.price = "9.50";
    owed.quantity = "300";
    owed.sentDay = OwedRequestsTeller::today(HubSides::of(hub.get()).clocks);
    hub->owedRequests.push_back(owed);
    hub->owedJoined();  // as a request that joins tells it
    pane_->closeButtonClick();
    ASSERT_FALSE(trader.shown.empty());
    EXPECT_TRUE(trader.shown.back().text.startsWith(QStringLiteral("你确定要退出交易系统吗？")));
    EXPECT_TRUE(trader.shown.back().text.contains(QStringLiteral("\r委托:买入 600000,价格9.50,数量300股")))
        << trader.shown.back().text.toStdString();
    pane_.reset();
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Dated the day it went out: a login on a later day does not look for it in that day's lists.
    const std::vector<OwedRequest> read = OwedRequestsKept::load(kept);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].sentDay, OwedRequestsTeller::today(HubSides::of(hub.get()).clocks));

    // The next run: the hub knows nothing owed but what the file says.
    hub->owedRequests.clear();
    hub->owedKeptRead = false;
    const std::size_t lookups = received(OwedRequestsTeller::kDayOrdersIndex);
    hub->inputSave.accout = "20000002";
    newPaneOfTheSession();
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_EQ(received(OwedRequestsTeller::kDayOrdersIndex), lookups);
    EXPECT_TRUE(boxesStartingWith(trader, 0, toldLead("登录后,")).empty());
    pane_.reset();

    hub->inputSave.accout = "10000001";
    newPaneOfTheSession();
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, toldLead("登录后,")).empty(); }, 5s));
    const std::vector<QString> told = boxesStartingWith(trader, 0, toldLead("登录后,"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
              toldLead("登录后,") +
                  QStringLiteral("\r委托:买入 600000,价格9.50,数量300股\r未在当日委托中找到,委托未送达"));
    pane_.reset();
    EXPECT_FALSE(std::filesystem::exists(kept));
    hub->owedKeptRead = false;
    newPaneOfTheSession();
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_EQ(boxesStartingWith(trader, 0, toldLead("登录后,")).size(), 1u);
    EXPECT_EQ(received(OwedRequestsTeller::kDayOrdersIndex), lookups + 1);
}

// The trading password changed, and the link goes with the change on the wire, the broker
// having acted on it or not: the trader hears that its outcome is unknown and which password
// to try. The relogin the lost link starts carries the old password; refused for it, it tries
// the new one once. Either way the session comes back, the trader is told whether the change
// took effect, and from then on only the broker's password opens the lock.
void TradeReconnectionLoopbackTest::expectAPasswordChangeLostOnTheWireSettledByTheRelogin(bool brokerActs) {
    TraderAtTheDesk trader;
    ETradeMainView& pane = loggedInPane();
    ETradePasswordView page(QRectF(0, 0, 900, 250), hub.get());
    server.setHandler(ETradePasswordView::kTradePasswordIndex,
                      [this, brokerActs](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
                          if (brokerActs) broker.answer(r, k);
                          return tradeserver::TradeReply::closeConnection();
                      });
    const std::size_t before = server.requests().size();
    page.oldPasswordText->setText(QStringLiteral("135790"));
    page.newPasswordText->setText(QStringLiteral("246802"));
    page.newPasswordConfirmText->setText(QStringLiteral("246802"));
    page.doneButton->click();
    const QString told = brokerActs ? QStringLiteral("交易密码修改已生效(重新登录时确认),请记住新交易密码!")
                                    : QStringLiteral("交易密码修改未生效(重新登录时确认),原交易密码仍然有效。");
    const auto informed = [&] {
        return std::any_of(trader.shown.begin(), trader.shown.end(),
                           [&](const TraderAtTheDesk::Shown& s) { return s.information && s.text == told; });
    };
    ASSERT_TRUE(
        clockRunsUntil([&] { return informed() && pane.reconObject()->sessionCurrent() && !comm.breloginflag; }, 15s));
    // Refused the old password, the relogin tried the new one; taken, it tried nothing else.
    EXPECT_EQ(reloginPasswords(server, before),
              (brokerActs ? std::vector<std::string>{"135790", "246802"} : std::vector<std::string>{"135790"}));
    const std::vector<QString> warnings = trader.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("密码修改结果未知:修改交易密码"))) << warnings[0].toStdString();
    EXPECT_EQ(hub->m_jymmDoubtHash, 0u);
    EXPECT_TRUE(hub->jymmDoubtAccount.empty());

    RecordingMainView mainView;
    LockScreen lock(QRectF(0, 0, 900, 285), hub.get());
    lock.setTradeDelegate(&mainView);
    lock.passwordText->setText(brokerActs ? QStringLiteral("135790") : QStringLiteral("246802"));
    lock.doneButtonClick();
    EXPECT_TRUE(mainView.delegateCalls.empty());
    lock.passwordText->setText(brokerActs ? QStringLiteral("246802") : QStringLiteral("135790"));
    lock.doneButtonClick();
    EXPECT_EQ(mainView.delegateCalls, std::vector<std::string>{"unlockButtonClick"});
}

TEST_F(TradeReconnectionLoopbackTest, APasswordChangeTheBrokerTookIsFoundByTheRelogin) {
    expectAPasswordChangeLostOnTheWireSettledByTheRelogin(true);
}

TEST_F(TradeReconnectionLoopbackTest, APasswordChangeTheBrokerNeverSawIsFoundByTheRelogin) {
    expectAPasswordChangeLostOnTheWireSettledByTheRelogin(false);
}

// Two changes given up in a row: the first unanswered past its time-out, the second (typed
// with the first's new password as the current one) on the wire when the link goes. The
// relogin carries the password typed, then, refused, the others newest first, each once,
// until the broker takes the one it holds; the trader is told which change took effect.
void TradeReconnectionLoopbackTest::expectTwoPasswordChangesGivenUpFoundByTheRelogin(std::size_t brokerActs) {
    const struct {
        int brokerActs;  // on how many of the two changes
        std::vector<std::string> tried;
        const char* told;
    } cases[] = {
        {0, {"246802", "369258", "135790"}, "交易密码的2次修改均未生效(重新登录时确认),原交易密码仍然有效。"},
        {1, {"246802"}, "交易密码第1次修改已生效,其后的修改未生效(重新登录时确认),请记住第1次修改设置的交易密码!"},
        {2, {"246802", "369258"}, "交易密码最后一次修改已生效(重新登录时确认),请记住最后设置的交易密码!"},
    };
    const auto& c = cases[brokerActs];
    TraderAtTheDesk trader;
    ETradeMainView& pane = loggedInPane();
    ETradePasswordView page(QRectF(0, 0, 900, 250), hub.get());
    auto changes = std::make_shared<int>(0);
    server.setHandler(
        ETradePasswordView::kTradePasswordIndex,
        [this, changes, acts = c.brokerActs](const etrade::TradeRequest& r, const etrade::TradePacketKey& k) {
            if (++*changes <= acts) broker.answer(r, k);
            return *changes == 1 ? tradeserver::TradeReply::silence() : tradeserver::TradeReply::closeConnection();
        });
    const auto change = [&](const char* current, const char* fresh) {
        page.oldPasswordText->setText(QString::fromUtf8(current));
        page.newPasswordText->setText(QString::fromUtf8(fresh));
        page.newPasswordConfirmText->setText(QString::fromUtf8(fresh));
        page.doneButton->click();
    };
    change("135790", "246802");
    ASSERT_TRUE(
        clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
    ASSERT_TRUE(clockRunsUntil([&] { return page.IsCanQueryOther(); }, 2s));
    const std::size_t before = server.requests().size();
    change("246802", "369258");
    const auto informed = [&] {
        return std::any_of(trader.shown.begin(), trader.shown.end(), [&](const TraderAtTheDesk::Shown& s) {
            return s.information && s.text == QString::fromUtf8(c.told);
        });
    };
    ASSERT_TRUE(
        clockRunsUntil([&] { return informed() && pane.reconObject()->sessionCurrent() && !comm.breloginflag; }, 15s));
    EXPECT_EQ(reloginPasswords(server, before), c.tried);
    EXPECT_EQ(hub->m_jymmDoubtHash, 0u);
    EXPECT_EQ(hub->GetJymmString().view(), c.tried.back());
}

TEST_F(TradeReconnectionLoopbackTest, TwoPasswordChangesTheBrokerNeverSawAreFoundByTheRelogin) {
    expectTwoPasswordChangesGivenUpFoundByTheRelogin(0);
}

TEST_F(TradeReconnectionLoopbackTest, TwoPasswordChangesTheBrokerTookTheFirstOfAreFoundByTheRelogin) {
    expectTwoPasswordChangesGivenUpFoundByTheRelogin(1);
}

TEST_F(TradeReconnectionLoopbackTest, TwoPasswordChangesTheBrokerTookBothOfAreFoundByTheRelogin) {
    expectTwoPasswordChangesGivenUpFoundByTheRelogin(2);
}

// The trade server killed with a password change out, and started again (its books keep
// the change, not the session): the relogin is refused the old password, tries the new one,
// and is refused the session. The session ends as before, and the account's next login is
// told which password to try.
TEST_F(TradeReconnectionLoopbackTest, APasswordChangeOutWhenTheServerIsKilledLeavesTheLoginToldWhichToTry) {
    TraderAtTheDesk trader;
    ETradeMainView& pane = loggedInPane();
    ETradePasswordView page(QRectF(0, 0, 900, 250), hub.get());
    holdAnswers(ETradePasswordView::kTradePasswordIndex);
    page.oldPasswordText->setText(QStringLiteral("135790"));
    page.newPasswordText->setText(QStringLiteral("246802"));
    page.newPasswordConfirmText->setText(QStringLiteral("246802"));
    page.doneButton->click();
    ASSERT_TRUE(clockRunsUntil([&] { return received(ETradePasswordView::kTradePasswordIndex) == 1; }, 2s));
    server.stop();
    ASSERT_TRUE(clockRunsUntil([&] { return !trader.warnings().empty(); }, 5s));
    EXPECT_TRUE(trader.warnings()[0].startsWith(QStringLiteral("密码修改结果未知:修改交易密码")))
        << trader.warnings()[0].toStdString();

    account.password = "246802";
    tradeserver::BrokerSimulator restarted;
    restarted.addAccount(account);
    tradeserver::TradeServer again;
    const WaitedFor waited(servers_, again);
    restarted.serve(again);
    ASSERT_EQ(again.start(port), port);
    const auto ended = [&] {
        for (const QString& w : trader.warnings())
            if (w == QString::fromUtf8(NSReconnObject::kSessionEndedText)) return true;
        return false;
    };
    ASSERT_TRUE(clockRunsUntil(ended, NSReconnObject::kRetryPause + NSReconnObject::kFirstAttemptDelay + 5s));
    EXPECT_EQ(reloginPasswords(again, 0), (std::vector<std::string>{"135790", "246802"}));
    EXPECT_FALSE(pane.reconObject()->sessionCurrent());
    EXPECT_EQ(hub->jymmDoubtAccount, "10000001");
    // Kept with the owed requests at once, the account and which password only: a quit or a
    // kill now still leaves the next login told.
    const OwedRequestsKept::Read kept =
        OwedRequestsKept::read(OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc()));
    EXPECT_EQ(kept.kept.doubts, (std::vector<PasswordInDoubt>{{"10000001", PasswordInDoubt::Kind::Trade}}));
}

// An order as the pages owe it: 100 600000 bought at `price`, sent now.
OwedRequest owedOrderAt(const std::string& price, const HubClocks* clocks) {
    OwedRequest owed;
    owed.account = "10000001";
    owed.what = "买入 600000,价格" + price + ",数量100股";
    owed.code = "600000";
    owed.side = 0;
    owed.price = price;
    owed.quantity = "100";
    OwedRequestsTeller::stamp(owed, clocks);
    return owed;
}

// A request that joins the owed ones is in the file at once, whichever way it joins: a kill
// before anything else writes the file does not lose it.
TEST_F(TradeReconnectionLoopbackTest, AnOwedRequestIsInTheFileAsSoonAsItJoins) {
    TraderAtTheDesk trader;
    programPane();
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    const struct {
        const char* name;
        std::function<void(TimedOutRequests&)> join;
    } cases[] = {
        {"its page goes", [&](TimedOutRequests& r) { r.dropAll(hub.get()); }},
        {"the link went with it on the wire",
         [&](TimedOutRequests& r) {
             ParseRecv ending;
             ending.bsentflag = true;
             ending.setFailure("T", "-100", "接收应答超时或网络已断开");
             r.ended(ending, hub.get());
         }},
        {"its late answer will not come",
         [&](TimedOutRequests& r) {
             ParseRecv ending;
             ending.bsentflag = true;
             ending.setFailure("T", "-100", "接收应答超时或网络已断开");
             ending.requestSerial = 77;
             r.ended(ending, hub.get());
             // Given up, its late answer looked out for: written ahead only.
             const std::vector<OwedRequest> read = OwedRequestsKept::load(kept);
             ASSERT_EQ(read.size(), 1u);
             ASSERT_TRUE(read[0].fromUnclosedRun);
             r.forget(77, hub.get());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub->owedRequests.clear();
        std::error_code error;
        std::filesystem::remove(kept, error);
        TimedOutRequests requests;
        requests.sent(5, owedOrderAt("9.50", HubSides::of(hub.get()).clocks), hub.get());
        c.join(requests);
        // Nothing else has run: the pane is there, no lookup has gone out. Once, as owed: not
        // written ahead as well.
        const std::vector<OwedRequest> read = OwedRequestsKept::load(kept);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].what, "买入 600000,价格9.50,数量100股");
        EXPECT_FALSE(read[0].fromUnclosedRun);
        clockRunsUntil([] { return false; }, 2s);
    }
}

// What the terminal the test kills is told by the test that starts it.
constexpr const char* kKilledTerminal = "ETRADE_KILLED_TERMINAL";
constexpr const char* kKilledTerminalCase = "TradeReconnectionLoopbackTest.DISABLED_TheTerminalTheTestKills";
// The folders of the starting test's home, which the terminal uses in place of its own.
constexpr const char* kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                          "XDG_DATA_HOME"};

bool TradeReconnectionLoopbackTest::killedOnceReady(KilledWith with, const std::function<bool()>& seen) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    // This test program again, a process of its own: a fork of this one, threads and all,
    // could wait for ever on a lock a thread left behind held. None of the runner's settings.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("GTEST_")) env.emplace_back(*e);
    for (const char* name : kHomeVariables)
        if (const char* value = std::getenv(name))
            env.push_back(std::string(kKilledTerminal) + "_" + name + "=" + value);
    env.push_back(std::string(kKilledTerminal) + "=" + std::to_string(ready[1]) + ":" + std::to_string(port) + ":" +
                  std::to_string(static_cast<int>(with)));
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {exe, "--gtest_also_run_disabled_tests",
                                     std::string("--gtest_filter=") + kKilledTerminalCase};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Its report on the error stream: the runner reads this one's alone.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (spawned != 0) {
        ::close(ready[0]);
        return false;
    }
    pollfd said{ready[0], POLLIN, 0};
    char byte = 0;
    const bool saidReady = ::poll(&said, 1, 120000) == 1 && ::read(ready[0], &byte, 1) == 1;
    for (int wait = 0; saidReady && wait < 100 && !seen(); ++wait)
        server.waitForRequests(server.requestCount() + 1, 100ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    return saidReady && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The terminal killedOnceReady starts and kills: it logs in at the starting test's server,
// in that test's home, and confirms an order; ready once it is on the wire, or once it was
// given up after its time-out (its box shown and closed). Or it changes the trading password,
// ready once the change is on the wire. Runs only when started so.
TEST_F(TradeReconnectionLoopbackTest, DISABLED_TheTerminalTheTestKills) {
    const char* told = std::getenv(kKilledTerminal);
    if (told == nullptr) GTEST_SKIP() << "started by killedOnceReady only";
    int readyFd = -1;
    int serverPort = 0;
    int with = 0;
    ASSERT_EQ(std::sscanf(told, "%d:%d:%d", &readyFd, &serverPort, &with), 3);
    // This process's own home goes: it would outlive the kill.
    std::filesystem::remove_all(home.path());
    for (const char* name : kHomeVariables)
        if (const char* value = std::getenv((std::string(kKilledTerminal) + "_" + name).c_str()))
            ::setenv(name, value, 1);  // NOLINT(concurrency-mt-unsafe): nothing reads it while it is set
    hub->clientinfos->localjysites->tradesites[0].nport = static_cast<std::uint16_t>(serverPort);
    TraderAtTheDesk trader;
    std::unique_ptr<ETradePasswordView> passwords;
    if (with == static_cast<int>(KilledWith::PasswordChangeOnTheWire)) {
        programPane();
        passwords = std::make_unique<ETradePasswordView>(QRectF(0, 0, 900, 250), hub.get());
        passwords->oldPasswordText->setText(QStringLiteral("135790"));
        passwords->newPasswordText->setText(QStringLiteral("246802"));
        passwords->newPasswordConfirmText->setText(QStringLiteral("246802"));
        passwords->doneButton->click();
        ASSERT_TRUE(clockRunsUntil([&] { return comm.brecving(); }, 1s));
        const char byte = 1;
        ASSERT_EQ(::write(readyFd, &byte, 1), 1);
        for (;;) fake.loop().runUntil([] { return false; }, 1s);
    }
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    page.handleResult(true, 0);
    if (with == static_cast<int>(KilledWith::OrderOnTheWire)) {
        ASSERT_TRUE(clockRunsUntil([&] { return comm.brecving(); }, 1s));
    } else {
        ASSERT_TRUE(
            clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
        ASSERT_TRUE(trader.warnings()[0].startsWith(QStringLiteral("委托结果未知:")));
    }
    const char byte = 1;
    ASSERT_EQ(::write(readyFd, &byte, 1), 1);
    // Its links and boxes go on until the kill; the clock stands, so nothing times out.
    for (;;) fake.loop().runUntil([] { return false; }, 1s);
}

// The terminal is killed (SIGKILL) with an order the broker took on the wire, or given up
// after its time-out (its box shown and closed): nothing of the run goes on to hand it on. The
// next start's login tells it once, found in the broker's day orders and said to come from a
// run that ended without closing; then it is in the file no more.
void TradeReconnectionLoopbackTest::expectAnOrderOutWhenKilledToldAtTheNextStart(bool givenUp) {
    TraderAtTheDesk trader;
    holdAnswers(9);
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    ASSERT_TRUE(killedOnceReady(givenUp ? KilledWith::OrderGivenUp : KilledWith::OrderOnTheWire,
                                [&] { return received(9) == 1; }));
    ASSERT_EQ(received(9), 1u);
    // Written before it went, and never handed on.
    const std::vector<OwedRequest> left = OwedRequestsKept::load(kept);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].fromUnclosedRun);
    EXPECT_TRUE(left[0].what.starts_with("买入 600000")) << left[0].what;

    // The next start: this process has not logged in yet.
    programPane();
    const QString lead = toldLead("登录后,");
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, lead).empty(); }, 5s));
    clockRunsUntil([] { return false; }, 2s);
    const std::vector<QString> told = boxesStartingWith(trader, 0, lead);
    ASSERT_EQ(told.size(), 1u);
    // The broker's row of it, whatever state the broker's market gave it.
    EXPECT_TRUE(told[0].startsWith(lead + QString::fromStdString("\r委托:" + left[0].what) +
                                   QStringLiteral("\r发出后程序未正常关闭\r委托已提交,合同号2,")))
        << told[0].toStdString();
    EXPECT_TRUE(OwedRequestsKept::load(kept).empty());
    // A run after it has nothing to tell.
    hub->owedRequests.clear();
    hub->owedKeptRead = false;
    newPaneOfTheSession();
    clockRunsUntil([] { return false; }, 2s);
    EXPECT_EQ(lookupBoxes(trader), 1u);
    EXPECT_EQ(received(9), 1u);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderOnTheWireWhenTheTerminalIsKilledIsToldAtTheNextStart) {
    expectAnOrderOutWhenKilledToldAtTheNextStart(false);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderGivenUpWhenTheTerminalIsKilledIsToldAtTheNextStart) {
    expectAnOrderOutWhenKilledToldAtTheNextStart(true);
}

// The terminal is killed (SIGKILL) with a trading password change on the wire: written down
// before it went (which password of which account, and when; never a password), so that the
// next start counts it in doubt and tells the trader when it went and which password to try.
TEST_F(TradeReconnectionLoopbackTest, APasswordChangeOnTheWireWhenTheTerminalIsKilledIsToldAtTheNextStart) {
    TraderAtTheDesk trader;
    // The broker never answers it, nor acts on it.
    server.setHandler(
        ETradePasswordView::kTradePasswordIndex,
        [](const etrade::TradeRequest&, const etrade::TradePacketKey&) { return tradeserver::TradeReply::silence(); });
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    ASSERT_TRUE(killedOnceReady(KilledWith::PasswordChangeOnTheWire,
                                [&] { return received(ETradePasswordView::kTradePasswordIndex) == 1; }));
    ASSERT_EQ(received(ETradePasswordView::kTradePasswordIndex), 1u);
    const OwedRequestsKept::Read left = OwedRequestsKept::read(kept);
    ASSERT_FALSE(left.damaged);
    ASSERT_EQ(left.kept.changesOut.size(), 1u);
    const PasswordChangeOut out = left.kept.changesOut[0];
    EXPECT_EQ(out.change, (PasswordInDoubt{"10000001", PasswordInDoubt::Kind::Trade}));
    EXPECT_GT(out.sentDay, 20000101);
    EXPECT_GE(out.sentAt, 0);
    EXPECT_TRUE(left.kept.doubts.empty());
    std::error_code error;
    const auto bytes = platform::FileIO::readFile(kept, 1 << 20, error);
    ASSERT_TRUE(bytes.has_value());
    const std::string text(bytes->begin(), bytes->end());
    EXPECT_EQ(text.find("135790"), std::string::npos);
    EXPECT_EQ(text.find("246802"), std::string::npos);

    // The next start: counted in doubt, and told when it went.
    programPane();
    EXPECT_EQ(hub->changesInDoubt({"10000001", PasswordInDoubt::Kind::Trade}), 1u);
    const std::string day = std::to_string(out.sentDay);
    char at[32];
    std::snprintf(at, sizeof at, "%02d:%02d:%02d", out.sentAt / 3600, out.sentAt / 60 % 60, out.sentAt % 60);
    const QString lead =
        QString::fromStdString("修改交易密码的请求于" + day.substr(0, 4) + "-" + day.substr(4, 2) + "-" +
                               day.substr(6) + " " + at + "发出后,程序在收到应答之前已关闭,修改结果未知。");
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, lead).empty(); }, 5s));
    EXPECT_EQ(boxesStartingWith(trader, 0, lead)[0],
              lead +
                  QStringLiteral(
                      "原交易密码和新交易密码都可能有效,重新登录时请先用新交易密码,如提示密码错误再用原交易密码。"));
    // Kept as a change in doubt from then on, no longer as one on the wire.
    const OwedRequestsKept::Read after = OwedRequestsKept::read(kept);
    EXPECT_TRUE(after.kept.changesOut.empty());
    EXPECT_EQ(after.kept.doubts, (std::vector<PasswordInDoubt>{{"10000001", PasswordInDoubt::Kind::Trade}}));
}

// An order is in the file from before it goes until its outcome is told: its answer in time,
// or its late answer shown. One whose pane goes with it out is handed on as owed: in the file
// once, not also as written ahead, and the next login tells it as any owed request.
void TradeReconnectionLoopbackTest::expectAnOrderWrittenAheadUntilSettled(OrderSettled settled) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    const auto heldAhead = [&] {
        const std::vector<OwedRequest> read = OwedRequestsKept::load(kept);
        return read.size() == 1 && read[0].fromUnclosedRun;
    };
    typeAPriceTheBrokerTakes(page);
    if (settled == OrderSettled::AnsweredLate) holdAnswers(9);
    page.handleResult(true, 0);
    // Written before it went: no turn of the loop has run since.
    EXPECT_TRUE(heldAhead());
    if (settled == OrderSettled::PaneGoes) {
        pane_.reset();
        const std::vector<OwedRequest> read = OwedRequestsKept::load(kept);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_FALSE(read[0].fromUnclosedRun);
        // The next run: the hub knows nothing owed but what the file says.
        hub->owedRequests.clear();
        hub->owedKeptRead = false;
        newPaneOfTheSession();
        const QString lead = toldLead("登录后,");
        ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, lead).empty(); }, 5s));
        clockRunsUntil([] { return false; }, 2s);
        const std::vector<QString> told = boxesStartingWith(trader, 0, lead);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].startsWith(lead + QString::fromStdString("\r委托:" + read[0].what) +
                                       QStringLiteral("\r委托已提交,合同号2,")))
            << told[0].toStdString();
        EXPECT_EQ(received(9), 1u);
        return;
    }
    const QString answer =
        settled == OrderSettled::AnsweredInTime ? QStringLiteral("委托已提交") : QStringLiteral("收到迟到的委托应答:");
    // Its box is what tells it: by then it is struck off.
    std::vector<bool> heldWhileShown;
    trader.whileInformed = [&](const QString& text) {
        if (text.startsWith(answer)) heldWhileShown.push_back(heldAhead());
    };
    if (settled == OrderSettled::AnsweredLate) {
        ASSERT_TRUE(
            clockRunsUntil([&] { return !trader.warnings().empty(); }, std::chrono::seconds(comm.njobtimeout + 2), 1s));
        EXPECT_TRUE(heldAhead());
        server.release();
    }
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, answer).empty(); }, 5s));
    trader.whileInformed = nullptr;
    EXPECT_EQ(heldWhileShown, std::vector<bool>{false});
    EXPECT_TRUE(OwedRequestsKept::load(kept).empty());
    // Its number is kept, for the lookups of others.
    EXPECT_EQ(OwedRequestsKept::read(kept).kept.answered.contracts.count({"10000001", "2"}), 1u);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredInTimeIsStruckOffWhatIsWrittenAhead) {
    expectAnOrderWrittenAheadUntilSettled(OrderSettled::AnsweredInTime);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderAnsweredLateIsStruckOffWhatIsWrittenAheadOnceShown) {
    expectAnOrderWrittenAheadUntilSettled(OrderSettled::AnsweredLate);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderOutWhenThePaneGoesIsKeptOnceAsOwed) {
    expectAnOrderWrittenAheadUntilSettled(OrderSettled::PaneGoes);
}

// The owed file cannot be written as an order goes (its folder blocked: a full disk fails the
// same way): the order goes all the same. Answered in time, it needs no lookup: the trader is
// told nothing of the file over its answer's box. Given up after its time-out, it would leave
// a run ending without closing to no lookup: once its own box is closed, never over it, the
// trader is told so, once, and where to look.
void TradeReconnectionLoopbackTest::expectAnOrderTheFileCannotBeWrittenAheadOfToldOnlyIfGivenUp(bool givenUp) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    std::filesystem::create_directories(kept.parent_path());
    const QString lead = QStringLiteral("已发出的请求无法写入记录文件：");
    const QString answer = givenUp ? QStringLiteral("委托结果未知:") : QStringLiteral("委托已提交");
    // Whether the file's box was shown while the answer's was open.
    bool overTheAnswer = false;
    const auto watch = [&](const QString& text) {
        if (!text.startsWith(answer)) return;
        const std::size_t before = boxesStartingWith(trader, 0, lead).size();
        clockRunsUntil([] { return false; }, 1s);
        overTheAnswer = overTheAnswer || boxesStartingWith(trader, 0, lead).size() > before;
    };
    trader.whileInformed = watch;
    trader.whileWarned = watch;
    const std::size_t orders = received(9);
    if (givenUp) holdAnswers(9);
    {
        const auto blocked = platform::test::BlockedPath::unwritableFolder(kept.parent_path());
        SCOPED_TRACE(blocked.description());
        const QString why = FileErrorText::reason(std::make_error_code(
            blocked.how() == platform::test::BlockedPath::How::WrongKind ? std::errc::not_a_directory
                                                                         : std::errc::permission_denied));
        typeAPriceTheBrokerTakes(page);
        page.handleResult(true, 0);
        ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, answer).empty(); },
                                   std::chrono::seconds(comm.njobtimeout + 2), 1s));
        clockRunsUntil([] { return false; }, 2s);
        EXPECT_FALSE(overTheAnswer);
        const std::vector<QString> told = boxesStartingWith(trader, 0, lead);
        ASSERT_EQ(told.size(), givenUp ? 1u : 0u);
        if (givenUp) {
            EXPECT_TRUE(told[0].startsWith(
                lead +
                QStringLiteral("\n%1\n（%2）\n程序如未正常关闭，重新启动后登录时不会向券商查询以下请求，"
                               "请自行在“当日委托”中查看：\n委托:买入 600000")
                    .arg(QString::fromStdString(kept.string()), why)))
                << told[0].toStdString();
        }
    }
    trader.whileInformed = nullptr;
    trader.whileWarned = nullptr;
    EXPECT_EQ(received(9), orders + 1);
    if (givenUp) server.release();
    clockRunsUntil([] { return false; }, 1s);
    EXPECT_EQ(boxesStartingWith(trader, 0, lead).size(), givenUp ? 1u : 0u);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderTheFileCannotBeWrittenAheadOfGoesAndTheTraderIsTold) {
    expectAnOrderTheFileCannotBeWrittenAheadOfToldOnlyIfGivenUp(true);
}

TEST_F(TradeReconnectionLoopbackTest, AnOrderTheFileCannotBeWrittenAheadOfAnsweredInTimeIsNotNamed) {
    expectAnOrderTheFileCannotBeWrittenAheadOfToldOnlyIfGivenUp(false);
}

// The box of the owed outcomes tells the trader what they have not seen yet: until it is
// closed the file keeps the requests it tells, though the pane goes meanwhile (a quit); once
// it is closed the file no longer holds them, so that a kill then does not have the next run
// tell them again.
TEST_F(TradeReconnectionLoopbackTest, TheOwedFileKeepsWhatTheLookupBoxTellsUntilItIsClosed) {
    TraderAtTheDesk trader;
    for (const bool quitWhileOpen : {false, true}) {
        SCOPED_TRACE(quitWhileOpen ? "quit while the box is open" : "the box closed, the pane stays");
        hub->owedRequests.clear();
        hub->owedKeptRead = false;
        if (!pane_) programPane();
        const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
        hub->owedRequests.push_back(owedOrderAt("9.50", HubSides::of(hub.get()).clocks));
        hub->owedJoined();
        ASSERT_EQ(OwedRequestsKept::load(kept).size(), 1u);
        std::vector<std::size_t> heldWhileOpen;
        trader.whileInformed = [&](const QString& text) {
            if (!lookupBox(text)) return;
            heldWhileOpen.push_back(OwedRequestsKept::load(kept).size());
            if (!quitWhileOpen) return;
            pane_.reset();
            heldWhileOpen.push_back(OwedRequestsKept::load(kept).size());
        };
        const std::size_t told = lookupBoxes(trader);
        clockRunsUntil([] { return false; }, 1s);
        if (pane_) newPaneOfTheSession();
        ASSERT_TRUE(clockRunsUntil([&] { return lookupBoxes(trader) > told; }, 5s));
        trader.whileInformed = nullptr;
        EXPECT_EQ(heldWhileOpen, std::vector<std::size_t>(quitWhileOpen ? 2 : 1, 1u));
        EXPECT_TRUE(OwedRequestsKept::load(kept).empty());
        // The next run has nothing to tell.
        hub->owedRequests.clear();
        hub->owedKeptRead = false;
        newPaneOfTheSession();
        clockRunsUntil([] { return false; }, 2s);
        EXPECT_EQ(lookupBoxes(trader), told + 1);
    }
}

// The order never arrived; the trader placed it again, and its answer came (合同号2); quit.
// The next start's lookup of the lost one knows the answered one as this run did, by the
// file: it is not taken for the lost order.
TEST_F(TradeReconnectionLoopbackTest, ARestartTheSameDayKnowsTheOrdersAlreadyAnswered) {
    TraderAtTheDesk trader;
    ETradeWTView& page = programPaneWithAnOrderTyped();
    typeAPriceTheBrokerTakes(page);
    const std::string price = page.priceText();
    OwedRequest lost = owedOrderAt(price, HubSides::of(hub.get()).clocks);
    page.handleResult(true, 0);
    ASSERT_TRUE(
        clockRunsUntil([&] { return !boxesStartingWith(trader, 0, QStringLiteral("委托已提交")).empty(); }, 3s));
    ASSERT_EQ(hub->answeredNumbers.contracts.count({"10000001", "2"}), 1u);
    hub->owedRequests.push_back(lost);
    hub->owedJoined();
    pane_.reset();

    // The next run: the hub knows nothing but what the file says.
    hub->owedRequests.clear();
    hub->answeredNumbers = {};
    hub->owedKeptRead = false;
    newPaneOfTheSession();
    ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, 0, toldLead("登录后,")).empty(); }, 5s));
    const std::vector<QString> told = boxesStartingWith(trader, 0, toldLead("登录后,"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
              toldLead("登录后,") + QString::fromStdString("\r委托:" + lost.what + "\r未在当日委托中找到,委托未送达"));
}

// A file of owed requests that is whole but cannot be read (here: no permission) is left
// where it is, as it is, and the trader is told; nothing of this run is written over it, so
// that its requests are there once it can be read again.
TEST_F(TradeReconnectionLoopbackTest, AnOwedFileThatCannotBeReadIsLeftAsItIsAndTheTraderIsTold) {
    TraderAtTheDesk trader;
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    const OwedRequest before = owedOrderAt("9.40", HubSides::of(hub.get()).clocks);
    ASSERT_TRUE(OwedRequestsKept::save(kept, {before}));
    bool inPlace = true;
    {
        const auto blocked = platform::test::BlockedPath::unreadableInPlace(kept);
        SCOPED_TRACE(blocked.description());
        inPlace = blocked.how() != platform::test::BlockedPath::How::WrongKind;
        programPane();
        ASSERT_TRUE(clockRunsUntil(
            [&] { return !boxesStartingWith(trader, 0, QStringLiteral("结果未知的请求的记录文件无法读取")).empty(); },
            2s));
        const QString told = boxesStartingWith(trader, 0, QStringLiteral("结果未知的请求的记录文件无法读取"))[0];
        EXPECT_TRUE(told.contains(QString::fromStdString(kept.string()))) << told.toStdString();
        // The reason in the terminal's words, not the system's.
        const std::error_code why = std::make_error_code(blocked.how() == platform::test::BlockedPath::How::WrongKind
                                                             ? std::errc::is_a_directory
                                                             : std::errc::permission_denied);
        EXPECT_TRUE(told.contains(QStringLiteral("（%1）").arg(FileErrorText::reason(why)))) << told.toStdString();
        hub->owedRequests.push_back(owedOrderAt("9.50", HubSides::of(hub.get()).clocks));
        hub->owedJoined();
        clockRunsUntil([] { return false; }, 2s);
        pane_.reset();
    }
    EXPECT_FALSE(std::filesystem::exists(kept.string() + ".corrupt"));
    // A folder put in the file's place took the file with it.
    if (!inPlace) return;
    const std::vector<OwedRequest> read = OwedRequestsKept::load(kept);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].what, before.what);
}

// The owed file cannot be written (its folder blocked: a full disk fails the same way): the
// trader is told at once which requests the next login will not look up, and why; once for
// each, not at every write that fails again; a write that succeeds ends it. The quit question
// says so while it lasts.
TEST_F(TradeReconnectionLoopbackTest, OwedRequestsTheFileCannotKeepAreToldOnceEach) {
    TraderAtTheDesk trader;
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    const QString lead = QStringLiteral("结果未知的请求无法写入记录文件：");
    const auto told = [&] { return boxesStartingWith(trader, 0, lead); };
    const auto quitSaysNotKept = [&] {
        return LeaveQuestion::of(hub.get()).text.find("记录文件无法写入,上述结果仍未知的请求在程序关闭后不会保留") !=
            std::string::npos;
    };
    programPane();
    // The login's lookup has run: nothing here is looked up and settled meanwhile.
    clockRunsUntil([] { return false; }, 1s);
    std::filesystem::create_directories(kept.parent_path());
    const OwedRequest order = owedOrderAt("9.40", HubSides::of(hub.get()).clocks);
    OwedRequest transfer;
    transfer.kind = OwedRequest::Kind::Transfer;
    transfer.account = "10000001";
    transfer.what = "银行转证券 工商银行,金额100.00元";
    transfer.bank = "0102";
    transfer.direction = 0;
    transfer.amount = "100.00";
    OwedRequestsTeller::stamp(transfer, HubSides::of(hub.get()).clocks);
    {
        const auto blocked = platform::test::BlockedPath::unwritableFolder(kept.parent_path());
        SCOPED_TRACE(blocked.description());
        const QString why = FileErrorText::reason(std::make_error_code(
            blocked.how() == platform::test::BlockedPath::How::WrongKind ? std::errc::not_a_directory
                                                                         : std::errc::permission_denied));
        hub->owedRequests.push_back(order);
        hub->owedChanged();
        ASSERT_TRUE(clockRunsUntil([&] { return !told().empty(); }, 2s));
        EXPECT_EQ(told()[0],
                  lead +
                      QStringLiteral("\n%1\n（%2）\n以下请求程序关闭后不会保留，重新启动后登录时不会向券商查询，"
                                     "请自行在“当日委托”中查看：\n委托:%3")
                          .arg(QString::fromStdString(kept.string()), why, QString::fromStdString(order.what)));
        EXPECT_TRUE(quitSaysNotKept());
        // The same requests failing again tell nothing more.
        hub->owedChanged();
        hub->owedChanged();
        clockRunsUntil([] { return false; }, 1s);
        EXPECT_EQ(told().size(), 1u);
        // One not told yet: told again, with those still not kept.
        hub->owedRequests.push_back(transfer);
        hub->owedChanged();
        ASSERT_TRUE(clockRunsUntil([&] { return told().size() == 2; }, 2s));
        EXPECT_TRUE(
            told()[1].endsWith(QStringLiteral("请自行在“当日委托”和“资金流水”中查看：\n委托:%1\n转账:%2")
                                   .arg(QString::fromStdString(order.what), QString::fromStdString(transfer.what))))
            << told()[1].toStdString();
    }
    // Written at last: nothing told, the quit question as before, and a later failure tells again.
    hub->owedChanged();
    EXPECT_EQ(OwedRequestsKept::load(kept).size(), 2u);
    EXPECT_FALSE(quitSaysNotKept());
    {
        const auto blocked = platform::test::BlockedPath::unwritableFolder(kept.parent_path());
        hub->owedChanged();
        ASSERT_TRUE(clockRunsUntil([&] { return told().size() == 3; }, 2s));
    }
    clockRunsUntil([] { return false; }, 1s);
    EXPECT_EQ(told().size(), 3u);
}

// The login reads the password changes in doubt before the pane keeps the owed file, and a
// login the broker takes settles them there: the pane writes the file at once, so that a kill
// before anything else is written does not tell the next login of changes long settled.
TEST_F(TradeReconnectionLoopbackTest, ChangesInDoubtTheLoginSettledLeaveTheFileWithThePane) {
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    const PasswordInDoubt trade{"10000001", PasswordInDoubt::Kind::Trade};
    const PasswordInDoubt other{"20000002", PasswordInDoubt::Kind::Fund};
    ASSERT_TRUE(OwedRequestsKept::save(kept, {}, {}, {trade, trade, other}));
    hub->owedKeptRead = false;
    hub->passwordDoubtsRead = false;
    hub->readPasswordDoubts();
    hub->settlePassword(trade);
    programPane();
    EXPECT_EQ(OwedRequestsKept::read(kept).kept.doubts, std::vector<PasswordInDoubt>{other});
}

// Only a password change in doubt to keep, and the owed file cannot be written: the trader is
// told as for requests, once for each change given up, and the quit question says so.
TEST_F(TradeReconnectionLoopbackTest, APasswordChangeInDoubtTheFileCannotKeepIsToldAsARequestIs) {
    TraderAtTheDesk trader;
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    const QString lead = QStringLiteral("结果未知的密码修改无法写入记录文件：");
    const auto told = [&] { return boxesStartingWith(trader, 0, lead); };
    programPane();
    clockRunsUntil([] { return false; }, 1s);
    std::filesystem::create_directories(kept.parent_path());
    const auto blocked = platform::test::BlockedPath::unwritableFolder(kept.parent_path());
    SCOPED_TRACE(blocked.description());
    const QString why = FileErrorText::reason(std::make_error_code(
        blocked.how() == platform::test::BlockedPath::How::WrongKind ? std::errc::not_a_directory
                                                                     : std::errc::permission_denied));
    const PasswordInDoubt doubt{"10000001", PasswordInDoubt::Kind::Trade};
    hub->doubtPassword(doubt);
    ASSERT_TRUE(clockRunsUntil([&] { return !told().empty(); }, 2s));
    EXPECT_EQ(told()[0],
              lead +
                  QStringLiteral("\n%1\n（%2）\n以下密码修改结果未知，程序关闭后不会保留，重新启动后登录时"
                                 "不会再提示该用哪个密码，请自行记住可能有效的各个密码：\n"
                                 "交易密码修改(账户10000001):原交易密码和新交易密码都可能有效")
                      .arg(QString::fromStdString(kept.string()), why));
    EXPECT_NE(LeaveQuestion::of(hub.get()).text.find("记录文件无法写入,上述密码修改结果未知的情况在程序关闭后不会保留"),
              std::string::npos);
    // The same failing again tells nothing more; a second change given up tells again.
    hub->owedChanged();
    clockRunsUntil([] { return false; }, 1s);
    EXPECT_EQ(told().size(), 1u);
    hub->doubtPassword(doubt, 2);
    ASSERT_TRUE(clockRunsUntil([&] { return told().size() == 2; }, 2s));
    EXPECT_TRUE(told()[1].endsWith(
        QStringLiteral("交易密码修改(账户10000001):原交易密码和先后2次修改设置的新交易密码共3个密码都可能有效")))
        << told()[1].toStdString();
}

// A file of owed requests that does not read back whole may have held requests whose outcome
// the trader was never told: it is set aside and the trader told where it went, once, whether
// the login's read of the password changes met it first or the pane's.
TEST_F(TradeReconnectionLoopbackTest, ADamagedOwedFileIsSetAsideAndTheTraderToldWhereItWent) {
    TraderAtTheDesk trader;
    const std::filesystem::path kept = OwedRequestsKept::pathFor(hub->clientinfos->caches->m_qsjc());
    const QString lead = QStringLiteral("结果未知的请求的记录文件已损坏，无法读出，已另存为：");
    for (const bool loginReadsFirst : {false, true}) {
        SCOPED_TRACE(loginReadsFirst ? "the login read it first" : "the pane read it first");
        const std::size_t from = trader.shown.size();
        std::filesystem::remove(kept.string() + ".corrupt");
        std::filesystem::create_directories(kept.parent_path());
        std::error_code error;
        ASSERT_TRUE(platform::FileIO::writeAtomically(kept, "\x01garbage, not a file of owed requests", error));
        hub->owedKeptRead = false;
        hub->passwordDoubtsRead = false;
        if (loginReadsFirst) hub->readPasswordDoubts();
        if (pane_)
            newPaneOfTheSession();
        else
            programPane();
        ASSERT_TRUE(clockRunsUntil([&] { return !boxesStartingWith(trader, from, lead).empty(); }, 2s));
        clockRunsUntil([] { return false; }, 1s);
        const std::vector<QString> told = boxesStartingWith(trader, from, lead);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].contains(QString::fromStdString(kept.string() + ".corrupt"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("请在“当日委托”和“资金流水”中查看"))) << told[0].toStdString();
        EXPECT_FALSE(std::filesystem::exists(kept));
        EXPECT_TRUE(std::filesystem::exists(kept.string() + ".corrupt"));
    }
}

// The page a request is confirmed on behind the unanswered heartbeat.
enum class ConfirmedOn { OrderPage, CancelPage, BankPage };

class RequestBehindTheHeartbeatTest : public TradeReconnectionLoopbackTest,
                                      public ::testing::WithParamInterface<ConfirmedOn> {
protected:
    // Puts the page up and returns what confirms its request there.
    std::function<void()> pageReadyToConfirm() {
        switch (GetParam()) {
        case ConfirmedOn::OrderPage: {
            ETradeWTView& page = programPaneWithAnOrderTyped();
            typeAPriceTheBrokerTakes(page);
            // The maximum the new price asks for is answered first.
            EXPECT_TRUE(clockRunsUntil([&] { return !comm.brecving() && comm.queuedRequests() == 0; }, 3s));
            return [&page] { page.handleResult(true, 0); };
        }
        case ConfirmedOn::CancelPage:
            programPaneOnTodaysOrders();
            return [this] {
                todaysOrders().tableView()->selectRow(0);
                todaysOrders().myWtCancel();
            };
        case ConfirmedOn::BankPage: {
            programPane();
            auto* bank = bankPage();
            EXPECT_NE(bank, nullptr);
            return [bank] {
                bank->zzjeText->setText(QStringLiteral("1000"));
                bank->handleResult(true, 0);
            };
        }
        }
        return {};
    }
    std::int16_t requestIndex() const {
        switch (GetParam()) {
        case ConfirmedOn::OrderPage: return 9;
        case ConfirmedOn::CancelPage: return 8;
        case ConfirmedOn::BankPage: return ETradeBankView::kTransferIndex;
        }
        return -1;
    }
    QString notSentLead() const {
        switch (GetParam()) {
        case ConfirmedOn::OrderPage: return QStringLiteral("委托未能发送:");
        case ConfirmedOn::CancelPage: return QStringLiteral("撤单未能发送:");
        case ConfirmedOn::BankPage: return QStringLiteral("转账未能发送:");
        }
        return {};
    }
};

// The server stops answering (stopped by a signal, its connections still open) while the
// heartbeat asked of the quiet link is on the wire, and the trader confirms a request, which
// waits behind the heartbeat. The heartbeat's silence takes the link for lost, and what waited
// behind it never left: the trader is told so in one box, beside no notice of the same loss,
// and nothing of it reaches the broker, then or after the reconnection.
TEST_P(RequestBehindTheHeartbeatTest, IsToldNotSentWhenTheLinkIsTakenForLost) {
    TraderAtTheDesk trader;
    const std::function<void()> confirm = pageReadyToConfirm();
    ASSERT_TRUE(confirm);
    holdAnswers(0);
    const std::size_t heartbeats = received(0);
    ASSERT_TRUE(clockRunsUntil([&] { return received(0) > heartbeats && comm.brecving(); },
                               std::chrono::seconds(ETradeComm::kQuietProbe + 2), 500ms));
    // From here the server answers nothing at all.
    std::atomic<bool> hung{true};
    hangTheBrokerWhile(hung);
    confirm();
    // Boxes from here on: the cancel's confirmation is one before.
    const std::size_t shownBefore = trader.shown.size();
    ASSERT_TRUE(clockRunsUntil([&] { return comm.queuedRequests() == 2; }, 1s));
    ASSERT_TRUE(
        clockRunsUntil([&] { return comm.sessionLost(); }, std::chrono::seconds(ETradeComm::kProbeTimeout + 2), 500ms));
    // Whatever the reconnection (hung too) does next about this loss adds no second box.
    clockRunsUntil([] { return false; }, std::chrono::seconds(ETradeComm::kLoginTimeout + 4), 500ms);
    ASSERT_EQ(trader.shown.size(), shownBefore + 1)
        << (trader.shown.empty() ? std::string() : trader.shown.back().text.toStdString());
    EXPECT_TRUE(trader.shown.back().text.startsWith(notSentLead())) << trader.shown.back().text.toStdString();
    EXPECT_FALSE(trader.shown.back().notice);
    EXPECT_TRUE(pane_->lostNotice() == nullptr || !pane_->lostNotice()->isVisible());
    EXPECT_TRUE(hub->owedRequests.empty());
    hung = false;
    server.release();
    clockRunsUntil([] { return false; }, 3s);
    EXPECT_EQ(received(requestIndex()), 0u);
}

INSTANTIATE_TEST_SUITE_P(EachPage, RequestBehindTheHeartbeatTest,
                         ::testing::Values(ConfirmedOn::OrderPage, ConfirmedOn::CancelPage, ConfirmedOn::BankPage));

}  // namespace
}  // namespace tradeviewstest
