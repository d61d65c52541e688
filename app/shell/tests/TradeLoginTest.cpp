// The login view's trade login against the loopback trade server and its broker: the
// checks of the form and their alerts, the branch id rules, the connection and handshake
// failures, the login and holder answers, what a login stores, the login time-out and the
// hand-over to the trading pane.
#include "DemoBroker.h"
#include "FailingProxy.h"
#include "ShellTestSupport.h"
#include "WebEngineTestSetup.h"

#include "shell/EULogin.h"
#include "shell/EUSysConfig.h"
#include "shell/LinkAlerts.h"
#include "shell/LoginSDXWindowController.h"
#include "shell/ShellWindow.h"

#include "trade/ETradeComm.h"

#include "quote/EGetData.h"
#include "records/GdInfo.h"
#include "records/OwedRequestsKept.h"
#include "records/localCache.h"
#include "proxyserver/ProxyServer.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeAnswers.h"
#include "tradeserver/TradeServer.h"

#include "ui/Alert.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/ClosedPort.h"
#include "testsupport/ProxyFake.h"
#include "testsupport/TempHome.h"
#include "uitestsupport/NoBoxHoldsTheLoop.h"
#include "uitestsupport/QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <any>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace etrade;
using namespace std::chrono_literals;

namespace {

struct RecordingShow : showBodyDelegate {
    int afterLogins = 0;
    int afterInits = 0;
    int closeLogins = 0;
    int settingsOpened = 0;
    void afterLogin() override { ++afterLogins; }
    int settingsClosed = 0;
    void onTeleSet() override { ++settingsOpened; }
    void closeSysConfig() override { ++settingsClosed; }
    void afterInit() override { ++afterInits; }
    void closeLogin() override { ++closeLogins; }
};

JyConfig demoConfig(std::int32_t broker) {
    JyConfig config;
    config.qsid = broker;
    config.qsjc = "TEST";
    config.loginmode = std::vector<LoginMode>{{8, 0, "资金账号"}, {1, 0, "深A"}};
    config.secure = std::vector<SecureMode>{{0, "交易密码"}, {1, "认证口令"}};
    return config;
}

class TradeLoginFixture {
public:
    explicit TradeLoginFixture(JyConfig config = demoConfig(32)) {
        platform::MainLoop::setMain(&loop);
        broker.addAccount(shell_test::demoBrokerAccount());
        // The program's own: the connection's alerts come up after the loop's turn.
        comm.setAlertPresenter([](const std::string&, const std::string& text, const std::string&) {
            alertAfterTurn(platform::ui::Alert::kTitle.toStdString(), text);
            return 1;
        });
        hub.netStat = 1;
        installClientInfo(std::move(config));
        view = std::make_unique<EULogin>(&hub, QRectF(0, 0, 500, 320));
        view->setShowDelegate(&show);
        view->loginType = 1;
        view->bshowFlag = true;
        view->onViewWillAppear();
    }
    ~TradeLoginFixture() {
        platform::ui::test::expectNoBoxHeldTheLoop(alerts);
        view.reset();
        platform::MainLoop::setMain(nullptr);
    }

    // The client state of a configuration, as the program makes it at start and after a
    // log-out; the caches live in the test's home.
    void installClientInfo(JyConfig config) {
        auto ci = std::make_shared<ClientInfo>();
        ci->qsconfigs = std::make_shared<QsConfig>();
        ci->m_nQsbs = static_cast<std::int16_t>(config.qsid);
        ci->qsconfigs->jyconfigs = std::vector<JyConfig>{std::move(config)};
        ci->caches = std::shared_ptr<localCache>(localCache::initLoginInfo("TEST"));
        // The cache keeps an account's archives only where their folder exists.
        std::error_code ignored;
        std::filesystem::create_directories(localCache::accountFolder("TEST"), ignored);
        ci->logininfos = std::make_shared<LoginInfo>();
        ci->caches->loadMultiloginInfo(*ci->multilogininfos);
        hub.clientinfos = ci;
    }
    void startServer() {
        broker.serve(server);
        setSites({server.start(0)});
    }
    void setSites(const std::vector<std::uint16_t>& ports, const std::string& ip = "127.0.0.1") {
        TradeSiteInfo& sites = *hub.clientinfos->localjysites;
        sites.tradesites.clear();
        for (std::uint16_t port : ports) {
            TradeSite s;
            s.sname = "交易";
            s.ip = ip;
            s.nport = port;
            sites.tradesites.push_back(s);
        }
        sites.nlastindex = 0;
        sites.bfindbest = false;
    }
    enum Code { Empty, Right, Wrong };
    void type(const QString& account, const QString& password, Code code = Right) {
        view->account_Combobox->setEditText(account);
        view->password_Text->setText(password);
        const QString right = QString::fromStdString(view->m_yzmview->m_yzmstr());
        view->yz_Text->setText(code == Right ? right : code == Wrong ? right + QStringLiteral("9") : QString());
    }
    // Presses "登 录" and runs the loop until the login has ended one way or the other.
    bool login() {
        view->doneButtonClick();
        return platform::ui::test::loopRunsUntil(
                   loop, [&] { return !view->m_bbusy && !view->m_bLoginFlag; }, 5000ms) ||
            platform::ui::test::loopRunsUntil(
                   loop, [&] { return show.afterLogins > 0; }, 5000ms);
    }
    std::vector<std::int16_t> requestIndexes() const {
        std::vector<std::int16_t> out;
        for (const auto& r : server.requests()) out.push_back(r.reqIndex());
        return out;
    }
    QString lastAlert() const { return alerts.shown().empty() ? QString() : alerts.shown().back().text; }

    platform::test::TempHome home;
    platform::ui::ScriptedAlertSink alerts;
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    tradeserver::BrokerSimulator broker;
    tradeserver::TradeServer server;
    ETradeComm comm{loop, "001122334455"};
    EGetData hub{nullptr, &comm, loop};
    RecordingShow show;
    std::unique_ptr<EULogin> view;
};

}  // namespace

TEST(TradeLogin, ChecksStopAtTheFirstFaultWithItsAlert) {
    struct Case {
        const char* name;
        std::int32_t broker;
        std::int32_t mustLength;
        std::int32_t kind;  // index of the chosen account kind: 0 is zhlx 8, 1 is zhlx 1
        QString account;
        QString password;
        TradeLoginFixture::Code code;
        QString alert;  // empty: the checks pass
    } cases[] = {
        {"empty account first", 32, 0, 0, "", "", TradeLoginFixture::Wrong, "请输入账号"},
        {"broker 27, ten digits", 27, 0, 0, "1234567890", "1", TradeLoginFixture::Right, "账号不能少于11位"},
        {"broker 27, eleven digits", 27, 0, 0, "12345678901", "1", TradeLoginFixture::Right, ""},
        {"length rule, kind 8", 32, 10, 0, "123456789", "1", TradeLoginFixture::Right, "必须输入10位账号!"},
        {"length rule, kind 1 exempt", 32, 10, 1, "123456789", "1", TradeLoginFixture::Right, ""},
        {"empty password", 32, 0, 0, "10000001", "", TradeLoginFixture::Right, "请输入密码"},
        {"empty code", 32, 0, 0, "10000001", "1", TradeLoginFixture::Empty, "请输入验证码"},
        {"wrong code", 32, 0, 0, "10000001", "1", TradeLoginFixture::Wrong, "验证码校验错误，请重新输入验证码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JyConfig config = demoConfig(c.broker);
        config.vyybs = Vyyb{};
        config.vyybs->mustaccountlen = c.mustLength;
        TradeLoginFixture f(std::move(config));
        f.view->zhlx_Combobox->setCurrentIndex(c.kind);
        f.view->comboBoxSelectionDidChange(EULogin::kTagLoginMode);
        f.type(c.account, c.password, c.code);
        EXPECT_EQ(f.view->doLogin(), c.alert.isEmpty());
        EXPECT_EQ(f.lastAlert(), c.alert);
        EXPECT_EQ(f.alerts.shown().size(), c.alert.isEmpty() ? 0u : 1u);
        // A code fault empties the code field.
        if (c.alert.contains(QStringLiteral("验证码"))) {
            EXPECT_TRUE(f.view->yz_Text->text().isEmpty());
        }
        if (c.alert.isEmpty()) {
            EXPECT_EQ(f.hub.inputSave.accout, c.account.toStdString());
            EXPECT_EQ(f.hub.inputSave.accoutType, c.kind == 0 ? 8 : 1);
            EXPECT_FALSE(f.view->alertFlag);
        }
    }
}

TEST(TradeLogin, BranchIdFromTheChosenBranchOrTheAccountRanges) {
    struct Case {
        const char* name;
        std::int32_t broker;
        bool withBranches;
        const char* branchName;  // the chosen branch
        std::int32_t maxLength;
        QString account;
        std::int32_t expectedBranch;  // the login input's branch id
        QString shownAccount;
    } cases[] = {
        {"chosen branch decides", 32, true, "本地营业部", 0, "10000001", 5, "10000001"},
        {"head 100 in the second range record", 32, false, "", 0, "10000001", 41, "10000001"},
        {"no range holds the head: branch 1", 32, false, "", 0, "99900001", 1, "99900001"},
        {"broker 18, ordinary branch, 7 digits", 18, true, "普通交易", 9, "1000001", 3, "01000001"},
        {"broker 22 keeps the branch without one chosen", 22, false, "", 0, "10000001", 77, "10000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JyConfig config = demoConfig(c.broker);
        if (c.withBranches) {
            Yybs branch;
            branch.yybid = "5";
            branch.yybname = c.branchName;
            config.yybs = std::vector<Yybs>{branch};
        }
        Vyyb map;
        map.headlen = 3;
        map.maxaccountlen = c.maxLength;
        YybRange first;
        first.id = 40;
        first.SetStartRange(0, 200);
        first.SetEndRange(0, 300);
        first.nRealNum = 1;
        YybRange second;
        second.id = 41;
        second.SetStartRange(0, 50);
        second.SetEndRange(0, 60);
        second.SetStartRange(1, 90);
        second.SetEndRange(1, 110);
        second.nRealNum = 2;
        map.yybrange = std::vector<YybRange>{first, second};
        config.vyybs = map;
        TradeLoginFixture f(std::move(config));
        f.hub.inputSave.qorbranchid = 77;
        f.type(c.account, "135790");
        ASSERT_TRUE(f.view->doLogin()) << f.lastAlert().toStdString();
        EXPECT_EQ(f.hub.inputSave.qorbranchid, c.expectedBranch);
        EXPECT_EQ(f.hub.inputSave.branchId, std::to_string(c.expectedBranch));
        EXPECT_EQ(f.hub.clientinfos->m_QorRealBranchID, c.expectedBranch);
        EXPECT_EQ(f.view->account_Combobox->currentText(), c.shownAccount);
        EXPECT_EQ(f.hub.inputSave.accout, c.shownAccount.toStdString());
    }
}

TEST(TradeLogin, NoSiteOrNoNetworkAlertsAndLeavesTheFormIdle) {
    struct Case {
        bool credit;
        bool sites;
        std::int32_t netStat;
        QString alert;
    } cases[] = {
        {false, false, 1, "没有可用的交易中心,请检查交易中心设置!"},
        {true, false, 1, "没有可用的信用交易中心,请检查交易中心设置!"},
        {false, true, 0, "网络不可用,请检查网络!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert.toStdString());
        JyConfig config = demoConfig(32);
        Yybs branch;
        branch.yybid = "5";
        branch.yybname = "营业部";
        branch.hosttype = c.credit ? 1 : 0;
        config.yybs = std::vector<Yybs>{branch};
        TradeLoginFixture f(std::move(config));
        if (c.sites) f.setSites({1});
        f.hub.netStat = c.netStat;
        f.type("10000001", "135790");
        f.view->doneButtonClick();
        EXPECT_EQ(f.hub.nyybsHT, c.credit ? 1 : 0);
        EXPECT_EQ(f.lastAlert(), c.alert);
        EXPECT_FALSE(f.view->m_bbusy);
        EXPECT_TRUE(f.view->doneButton->isEnabled());
    }
}

TEST(TradeLogin, LoginReachesTheTradingPaneAndStoresWhatItShould) {
    TradeLoginFixture f;
    f.startServer();
    f.view->saveAccount->setChecked(true);
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    EXPECT_TRUE(f.view->m_bbusy);
    EXPECT_EQ(f.view->tips(), QStringLiteral("正在验证用户信息......"));
    // Busy: a second press does nothing ("取 消" would end the login: see below).
    f.view->doneButtonClick();
    EXPECT_EQ(f.show.closeLogins, 0);
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 0 || !f.alerts.shown().empty(); }, 5000ms));
    EXPECT_TRUE(f.alerts.shown().empty()) << f.lastAlert().toStdString();
    EXPECT_EQ(f.show.afterLogins, 1);
    EXPECT_EQ(f.requestIndexes(), (std::vector<std::int16_t>{98, 99, 1, 2}));
    EXPECT_TRUE(f.hub.tradeLoginFlag);
    EXPECT_TRUE(f.hub.heartbeatRunning());
    EXPECT_GT(f.hub.m_nlastopertime, 0);
    EXPECT_FALSE(f.view->m_bbusy);
    EXPECT_TRUE(f.view->password_Text->text().isEmpty());
    ASSERT_EQ(f.hub.clientinfos->gdinfos->gddms.size(), 2u);
    // The remembered login and the list of remembered accounts, also in the cache.
    const LoginInfo& login = *f.hub.clientinfos->logininfos;
    EXPECT_TRUE(login.bsavezh);
    EXPECT_EQ(login.m_rawzjzh, "10000001");
    EXPECT_EQ(login.m_loginWtType, 8);
    EXPECT_EQ(login.m_strzhlx, "资金账号");
    ASSERT_EQ(f.hub.clientinfos->multilogininfos->zhinfos.size(), 1u);
    EXPECT_EQ(f.hub.clientinfos->caches->loadLoginInfo()->m_rawzjzh, "10000001");
    MultizhLogininfo saved;
    f.hub.clientinfos->caches->loadMultiloginInfo(saved);
    EXPECT_EQ(saved.zhinfos.size(), 1u);

    // A second login the same day asks the broker for its holder accounts again, the day's
    // cache notwithstanding, and leaves the list of accounts as it is.
    // The day's cache holds a holder the broker no longer has.
    GdInfo stale = *f.hub.clientinfos->gdinfos;
    stale.gddms.push_back(stale.gddms.front());
    stale.gddms.back().gddm = "0099999999";
    f.hub.clientinfos->caches->SaveGddm(&stale);
    f.hub.logoutTrade();
    f.installClientInfo(demoConfig(32));
    f.setSites({f.server.port()});
    f.view->enableAllButton();
    f.view->saveAccount->setChecked(true);
    f.type("10000001", "135790");
    const std::size_t before = f.server.requestCount();
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 1 || !f.alerts.shown().empty(); }, 5000ms));
    EXPECT_TRUE(f.alerts.shown().empty()) << f.lastAlert().toStdString();
    const auto all = f.requestIndexes();
    EXPECT_EQ(std::vector<std::int16_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (std::vector<std::int16_t>{98, 99, 1, 2}));
    EXPECT_EQ(f.hub.clientinfos->multilogininfos->zhinfos.size(), 1u);
    ASSERT_EQ(f.hub.clientinfos->gdinfos->gddms.size(), 2u);
    for (const GdmxInfo& holder : f.hub.clientinfos->gdinfos->gddms) EXPECT_NE(holder.gddm, "0099999999");
}

// The account box completes a typed account to a remembered one, and a row picked from its
// list shows the account with its label: either way the account itself is sent and
// remembered, once, and the server takes it. A list left holding the account with its label
// reads as the account.
TEST(TradeLogin, ARememberedAccountTypedOrPickedIsSentAndRememberedWithoutItsLabel) {
    struct Case {
        const char* name;
        std::vector<std::string> stored;
        const char* typed;  // null: the last row of the list is picked
        std::vector<std::string> remembered;
    };
    const Case cases[] = {
        {"typed whole", {"10000001"}, "10000001", {"10000001"}},
        {"typed in part", {"20000002", "10000001"}, "1000", {"20000002", "10000001"}},
        {"picked from the list", {"20000002", "10000001"}, nullptr, {"20000002", "10000001"}},
        {"picked from a list that kept it with its label", {"10000001", "10000001(资金账号)"}, nullptr, {"10000001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeLoginFixture f;
        f.startServer();
        MultizhLogininfo stored;
        for (const std::string& account : c.stored) {
            LoginInfo entry;
            entry.m_rawzjzh = account;
            entry.m_strzhlx = "资金账号";
            stored.zhinfos.push_back(entry);
        }
        f.hub.clientinfos->caches->SaveMultiloginInfo(&stored);
        f.installClientInfo(demoConfig(32));  // read as at a start
        f.setSites({f.server.port()});
        f.view->onViewWillAppear();
        f.view->saveAccount->setChecked(true);
        f.view->show();
        f.view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
        QComboBox* box = f.view->account_Combobox;
        if (c.typed != nullptr) {
            box->setEditText(QString());
            box->setFocus();
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            EXPECT_EQ(box->currentText(), QStringLiteral("10000001"));
        } else {
            const int last = box->count() - 1;
            box->setCurrentIndex(last);
            Q_EMIT box->activated(last);
            EXPECT_EQ(box->currentText(), QStringLiteral("10000001(资金账号)"));
        }
        f.view->password_Text->setText(QStringLiteral("135790"));
        f.view->yz_Text->setText(QString::fromStdString(f.view->m_yzmview->m_yzmstr()));
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.show.afterLogins > 0 || !f.alerts.shown().empty(); }, 5000ms));
        EXPECT_TRUE(f.alerts.shown().empty()) << f.lastAlert().toStdString();
        EXPECT_EQ(f.show.afterLogins, 1);
        EXPECT_EQ(f.hub.clientinfos->logininfos->m_rawzjzh, "10000001");
        const auto login = f.hub.clientinfos->caches->loadLoginInfo();
        ASSERT_TRUE(login);
        EXPECT_EQ(login->m_rawzjzh, "10000001");
        MultizhLogininfo saved;
        f.hub.clientinfos->caches->loadMultiloginInfo(saved);
        for (const MultizhLogininfo* list : {f.hub.clientinfos->multilogininfos.get(), &saved}) {
            std::vector<std::string> accounts;
            for (const LoginInfo& entry : list->zhinfos) accounts.push_back(entry.m_rawzjzh);
            EXPECT_EQ(accounts, c.remembered);
        }
    }
}

// "记住账号" ticked while the remembered logins cannot be saved: the login goes through, and a
// notice on the login window says the account was not remembered, naming a file left alone
// because it could not be read, else pointing at the disk and the folder.
TEST(TradeLogin, AnAccountThatCannotBeRememberedIsToldOnTheLoginWindow) {
    struct Case {
        const char* name;
        bool listFile;  // else the remembered login's file
        bool unreadable;  // else its folder cannot be written
    };
    const Case cases[] = {
        {"the remembered login's file unreadable", false, true},
        {"the list's file unreadable", true, true},
        {"their folder read-only", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeLoginFixture f;
        f.startServer();
        localCache& cache = *f.hub.clientinfos->caches;
        LoginInfo old;
        old.m_rawzjzh = "20000002";
        MultizhLogininfo list;
        list.zhinfos = {old};
        ASSERT_TRUE(cache.SaveLoginInfo(&old));
        ASSERT_TRUE(cache.SaveMultiloginInfo(&list));
        const std::string file = c.listFile ? cache.multilogincachefile() : cache.logincachefile();
        const auto readAsAtAStart = [&] {
            (void)cache.loadLoginInfo();
            MultizhLogininfo read;
            (void)cache.loadMultiloginInfo(read);
            (void)cache.takeSetAside();
        };
        if (!c.unreadable) readAsAtAStart();
        auto blocked = c.unreadable
            ? platform::test::BlockedPath::unreadableInPlace(file)
            : platform::test::BlockedPath::unwritableFolder(std::filesystem::path(file).parent_path());
        SCOPED_TRACE(blocked.description());
        if (c.unreadable) readAsAtAStart();
        f.view->saveAccount->setChecked(true);
        f.type("10000001", "135790");
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.show.afterLogins > 0; }, 5000ms))
            << f.lastAlert().toStdString();
        ASSERT_EQ(f.alerts.shown().size(), 1u);
        const auto& told = f.alerts.shown()[0];
        EXPECT_TRUE(told.notice);
        EXPECT_TRUE(told.text.startsWith(QStringLiteral("“记住账号”未能保存。\n"))) << told.text.toStdString();
        if (c.unreadable) {
            EXPECT_TRUE(told.text.contains(QStringLiteral("记住的账号文件无法读取，保持原样，不会被改写：\n%1\n（")
                                               .arg(QString::fromStdString(file))))
                << told.text.toStdString();
            EXPECT_FALSE(told.text.contains(QStringLiteral("磁盘空间"))) << told.text.toStdString();
        } else {
            EXPECT_TRUE(told.text.endsWith(QStringLiteral("请检查磁盘空间和配置目录的写入权限。")))
                << told.text.toStdString();
        }
    }
}

TEST(TradeLogin, RememberBoxOffEmptiesTheRememberedAccounts) {
    TradeLoginFixture f;
    f.startServer();
    LoginInfo old;
    old.m_rawzjzh = "20000002";
    f.hub.clientinfos->multilogininfos->zhinfos = {old};
    f.view->saveAccount->setChecked(false);
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 0 || !f.alerts.shown().empty(); }, 5000ms));
    EXPECT_TRUE(f.hub.clientinfos->multilogininfos->zhinfos.empty());
    EXPECT_EQ(f.hub.clientinfos->logininfos->m_rawzjzh, "");
    MultizhLogininfo saved;
    f.hub.clientinfos->caches->loadMultiloginInfo(saved);
    EXPECT_TRUE(saved.zhinfos.empty());
}

// The broker's internal number (-1) is not shown, and the form stays a trade login.
TEST(TradeLogin, ServerErrorShowsItsTextAndResetsTheForm) {
    TradeLoginFixture f;
    f.startServer();
    f.type("10000001", "wrong");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return !f.alerts.shown().empty(); }, 5000ms));
    EXPECT_EQ(f.lastAlert(), QStringLiteral("错误信息:账号或密码错误"));
    EXPECT_FALSE(f.hub.tradeLoginFlag);
    EXPECT_FALSE(f.view->m_bbusy);
    EXPECT_FALSE(f.view->m_bLoginFlag);
    EXPECT_TRUE(f.view->doneButton->isEnabled());
    EXPECT_TRUE(f.view->tradeButtonnew->isChecked());
    EXPECT_FALSE(f.view->hqButton->isChecked());
    EXPECT_TRUE(f.view->yz_Text->text().isEmpty());
    // The refused password goes: typing again does not add to it.
    EXPECT_TRUE(f.view->password_Text->text().isEmpty());
    EXPECT_EQ(f.show.afterLogins, 0);
}

// The account's last trading password change was never answered, and its session ended
// with the doubt: a login the broker refuses says which password to try (not for another
// account's doubt), and a login the broker takes ends the doubt.
TEST(TradeLogin, ALoginRefusedWhileAPasswordChangeIsInDoubtSaysWhichPasswordToTry) {
    TradeLoginFixture f;
    f.startServer();
    const QString words = QStringLiteral(
        "\r交易密码修改结果未知(修改请求发出后未收到应答):请先用新交易密码登录,如提示密码错误再用原交易密码。"
        "已有1个不同的密码被拒绝,其中可能有输错的,不一定是上述密码。");
    struct Case {
        const char* doubtOf;
        bool told;
    };
    for (const Case& c : {Case{"10000002", false}, Case{"10000001", true}}) {
        f.hub.jymmDoubtAccount = c.doubtOf;
        const std::size_t before = f.alerts.shown().size();
        f.type("10000001", "111111");
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.alerts.shown().size() > before; }, 5000ms));
        EXPECT_TRUE(f.lastAlert().startsWith(QStringLiteral("错误信息:账号或密码错误"))) << f.lastAlert().toStdString();
        EXPECT_EQ(f.lastAlert().endsWith(words), c.told) << f.lastAlert().toStdString();
        EXPECT_EQ(f.hub.jymmDoubtAccount, c.doubtOf);
        f.view->enableAllButton();
    }
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 0; }, 5000ms));
    EXPECT_TRUE(f.hub.jymmDoubtAccount.empty());
}

// A change in doubt that a run before kept with the owed requests (the account and which
// password, never a password): the next login refused says which password to try and how
// many passwords apart were refused, the same password refused again says it again; two
// apart refused may be typing mistakes, so the trader is told to check, never to stop. A
// login the broker takes ends the doubt.
TEST(TradeLogin, APasswordChangeInDoubtKeptByARunBeforeIsToldAtTheNextLoginRefused) {
    TradeLoginFixture f;
    f.startServer();
    ASSERT_TRUE(OwedRequestsKept::save(OwedRequestsKept::pathFor("TEST"), {}, {},
                                       {{"10000001", PasswordInDoubt::Kind::Trade}}));
    const QString tryNew = QStringLiteral(
        "\r交易密码修改结果未知(修改请求发出后未收到应答):请先用新交易密码登录,如提示密码错误再用原交易密码。");
    const QString oneRefused = tryNew + QStringLiteral("已有1个不同的密码被拒绝,其中可能有输错的,不一定是上述密码。");
    const QString twoRefused = tryNew +
        QStringLiteral("已有2个不同的密码被拒绝,其中可能有输错的,不一定是上述密码。请仔细核对后再试;多次密码"
                       "错误可能导致账户被锁定,如仍无法登录,请联系券商核实或重置交易密码。");
    const struct {
        const char* password;
        const QString& words;
    } tries[] = {{"111111", oneRefused}, {"111111", oneRefused}, {"222222", twoRefused}, {"111111", twoRefused}};
    for (const auto& t : tries) {
        SCOPED_TRACE(t.password);
        const std::size_t before = f.alerts.shown().size();
        f.type("10000001", QString::fromUtf8(t.password));
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.alerts.shown().size() > before; }, 5000ms));
        EXPECT_EQ(f.lastAlert(), QStringLiteral("错误信息:账号或密码错误") + t.words);
        f.view->enableAllButton();
    }
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 0; }, 5000ms));
    EXPECT_TRUE(f.hub.passwordsInDoubt.empty());
    EXPECT_TRUE(f.hub.refusedInDoubt.empty());
}

// Changes in doubt a run before kept, one record per change: two of this account's (three
// passwords the broker may hold) and three of another's (four). Each login refused says how
// many are in doubt, in which order to try them and how many passwords apart were refused,
// counting each account's refusals apart. The terminal knows none of those passwords after
// the restart: refused ones may be typing mistakes (the tester's three: none was one of the
// three in doubt), so however many were refused it never calls one untried nor says to stop
// trying, and the password before the changes then logs in. That ends that account's doubt
// only; a fund password's is not the login's to end.
TEST(TradeLogin, LoginsRefusedAfterChangesInDoubtNeverCountMistypedPasswordsAsTried) {
    TradeLoginFixture f;
    tradeserver::BrokerAccount other = shell_test::demoBrokerAccount();
    other.account = other.fundAccount = "10000002";
    other.password = "975310";
    f.broker.addAccount(other);
    f.startServer();
    using Kind = PasswordInDoubt::Kind;
    const PasswordInDoubt first{"10000001", Kind::Trade};
    const PasswordInDoubt second{"10000002", Kind::Trade};
    const PasswordInDoubt fund{"10000001", Kind::Fund};
    ASSERT_TRUE(OwedRequestsKept::save(OwedRequestsKept::pathFor("TEST"), {}, {},
                                       {first, first, second, second, second, fund}));
    const QString three =
        QStringLiteral("\r交易密码的2次修改结果均未知(修改请求发出后均未收到应答):原交易密码和先后2次修改设置的新交易"
                       "密码共3个密码都可能有效。请先用最后设置的新交易密码,如提示密码错误再依次用之前各次设置的新交易"
                       "密码和原交易密码登录。");
    const QString four =
        QStringLiteral("\r交易密码的3次修改结果均未知(修改请求发出后均未收到应答):原交易密码和先后3次修改设置的新交易"
                       "密码共4个密码都可能有效。请先用最后设置的新交易密码,如提示密码错误再依次用之前各次设置的新交易"
                       "密码和原交易密码登录。");
    const auto refused = [](int n) {
        return QStringLiteral("已有%1个不同的密码被拒绝,其中可能有输错的,不一定是上述密码。").arg(n);
    };
    const QString check =
        QStringLiteral("请仔细核对后再试;多次密码错误可能导致账户被锁定,如仍无法登录,请联系券商核实或重置交易密码。");
    const struct {
        const char* account;
        const char* password;
        QString words;
    } tries[] = {
        {"10000001", "111111", three + refused(1)},         {"10000002", "222222", four + refused(1)},
        {"10000001", "222222", three + refused(2)},         {"10000001", "222222", three + refused(2)},
        {"10000001", "333333", three + refused(3) + check}, {"10000001", "444444", three + refused(4) + check},
    };
    for (const auto& t : tries) {
        SCOPED_TRACE(::testing::Message() << t.account << " " << t.password);
        const std::size_t before = f.alerts.shown().size();
        f.type(QString::fromUtf8(t.account), QString::fromUtf8(t.password));
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.alerts.shown().size() > before; }, 5000ms));
        EXPECT_EQ(f.lastAlert(), QStringLiteral("错误信息:账号或密码错误") + t.words);
        f.view->enableAllButton();
    }
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 0; }, 5000ms));
    EXPECT_FALSE(f.hub.passwordInDoubt(first));
    EXPECT_EQ(f.hub.changesInDoubt(second), 3u);
    EXPECT_EQ(f.hub.changesInDoubt(fund), 1u);
    EXPECT_EQ(f.hub.refusedInDoubt.count("10000001"), 0u);
    EXPECT_EQ(f.hub.refusedInDoubt.at("10000002").size(), 1u);
}

TEST(TradeLogin, ConnectionThatCannotStartReleasesTheView) {
    TradeLoginFixture f;
    f.setSites({17999}, "999.1.1.1");
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    f.loop.processPending();
    platform::ui::test::processEvents();
    EXPECT_EQ(f.lastAlert(), QStringLiteral("连接交易服务器失败,请检查网络环境!"));
    EXPECT_FALSE(f.view->m_bbusy);
    EXPECT_TRUE(f.view->doneButton->isEnabled());
    EXPECT_TRUE(f.view->cancelButton->isEnabled());
    f.view->cancelButtonClick();
    EXPECT_EQ(f.show.closeLogins, 1);
}

// A login through a failing proxy: each click is told by one box, the proxy's in its own
// words (it cannot be reached, or it refused the credentials), not also by the lost link's,
// and the form is free again with the words in its tip. Credentials refused are offered
// once: the second click sends nothing to the proxy.
TEST(TradeLogin, AFailingProxyIsToldByOneBoxPerClickInItsOwnWords) {
    struct Case {
        const char* name;
        bool stopped;  // nothing listens at the proxy's address; else it refuses (407)
        const char* text;
    };
    for (const Case& c : {Case{"refuses the credentials", false, "代理服务器拒绝了用户名或密码!"},
                          Case{"stopped", true, "连接代理服务器失败!"}}) {
        SCOPED_TRACE(c.name);
        TradeLoginFixture f;
        f.startServer();
        shell_test::FailingProxy failing;
        const ProxyServer& proxy = failing.proxy;
        f.hub.clientinfos->httpProxyInfo = failing.info(c.stopped);
        for (std::size_t click = 1; click <= 2; ++click) {
            SCOPED_TRACE(click);
            f.type("10000001", "135790");
            f.view->doneButtonClick();
            ASSERT_TRUE(platform::ui::test::loopRunsUntil(
                f.loop,
                [&] {
                    return (c.stopped || proxy.handshakes().size() == 1) && f.alerts.shown().size() == click &&
                        !f.view->m_bbusy;
                },
                5000ms));
            platform::ui::test::loopRunsUntil(
                f.loop, [] { return false; }, 300ms);
            std::vector<std::string> texts;
            for (const auto& a : f.alerts.shown()) texts.push_back(a.text.toStdString());
            EXPECT_EQ(texts, std::vector<std::string>(click, c.text));
            EXPECT_TRUE(f.view->doneButton->isEnabled());
            // The form keeps the words once the box is gone, as a quote login's does.
            EXPECT_EQ(f.view->tips(), QString::fromUtf8(c.text));
        }
        if (!c.stopped) {
            EXPECT_EQ(proxy.handshakes().size(), 1u);
        }
        EXPECT_EQ(f.server.requestCount(), 0u);
    }
}

// A proxy that takes the connection and never answers: the login gives up as the quote
// start-up does, about ten seconds on, with one box in the proxy's words and the words in
// the tip, where it used to wait on "正在验证用户信息......" until cancelled.
TEST(TradeLogin, ASilentProxyIsGivenUpInTheProxysWords) {
    TradeLoginFixture f;
    f.startServer();
    ProxyFake proxy(ProxyFake::Mode::Silent);
    auto setting = std::make_shared<HttpProxyInfo>();
    setting->beUsedFlag = true;
    setting->httpProxyAddress = "127.0.0.1";
    setting->httpProxyPort = std::to_string(proxy.port());
    f.hub.clientinfos->httpProxyInfo = setting;
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return !proxy.heads().empty(); }, 5000ms));
    f.clock->advance(std::chrono::seconds(ETradeComm::kTunnelTimeout));
    platform::ui::test::loopRunsUntil(
        f.loop, [] { return false; }, 100ms);
    EXPECT_TRUE(f.view->m_bbusy);
    EXPECT_EQ(f.view->tips(), QStringLiteral("正在验证用户信息......"));
    f.clock->advance(1s);
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return !f.view->m_bbusy; }, 5000ms));
    platform::ui::test::loopRunsUntil(
        f.loop, [] { return false; }, 100ms);
    ASSERT_EQ(f.alerts.shown().size(), 1u);
    EXPECT_EQ(f.alerts.shown()[0].text, QStringLiteral("连接代理服务器失败!"));
    EXPECT_EQ(f.view->tips(), QStringLiteral("连接代理服务器失败!"));
    EXPECT_TRUE(f.view->doneButton->isEnabled());
    EXPECT_EQ(f.server.requestCount(), 0u);
}

TEST(TradeLogin, FailedHandshakeReturnsTheFormToIdleWithANewCode) {
    TradeLoginFixture f;
    f.server.start(0);  // no broker: the key touch is never answered
    f.setSites({f.server.port()});
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.server.requestCount() > 0; }, 5000ms));
    f.clock->advance(30s);
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return !f.view->m_bbusy; }, 5000ms));
    EXPECT_EQ(f.lastAlert(), QStringLiteral("连接交易中心超时或网络已断开"));
    EXPECT_TRUE(f.view->doneButton->isEnabled());
    EXPECT_TRUE(f.view->yz_Text->text().isEmpty());
}

TEST(TradeLogin, UnansweredLoginTimesOutAfterSixSeconds) {
    TradeLoginFixture f;
    f.startServer();
    f.server.setHandler(EGetData::kLoginIndex, tradeserver::delayedAnswer("never", 60s));
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.server.requestCount() >= 3; }, 5000ms));
    platform::ui::test::loopRunsUntil(
        f.loop, [] { return false; }, 50ms);
    f.clock->advance(6s);
    platform::ui::test::loopRunsUntil(
        f.loop, [] { return false; }, 50ms);
    EXPECT_TRUE(f.alerts.shown().empty());
    f.clock->advance(2s);
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return !f.alerts.shown().empty(); }, 5000ms));
    EXPECT_EQ(f.lastAlert(), QStringLiteral("接收应答超时或网络已断开"));
    // Nothing refused the password: it stays for the next try.
    EXPECT_EQ(f.view->password_Text->text(), QStringLiteral("135790"));
    EXPECT_FALSE(f.view->m_bbusy);
    EXPECT_TRUE(f.view->doneButton->isEnabled());
    EXPECT_FALSE(f.hub.tradeLoginFlag);
}

// A server that holds its answer to one step of the login, as a hung one does: "取 消"
// stays usable while the login waits, ends the attempt, and the answer released afterwards
// neither logs in nor raises an alert; the next login goes through.
TEST(TradeLogin, AWaitingLoginCanBeCancelledAndItsLateAnswerIsIgnored) {
    const struct {
        const char* step;
        std::int16_t reqIndex;
        std::size_t requestsSeen;
    } cases[] = {
        {"key touch", EGetData::kKeyTouchIndex, 1},
        {"key shake", EGetData::kKeyShakeIndex, 2},
        {"login answer", EGetData::kLoginIndex, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TradeLoginFixture f;
        f.startServer();
        f.server.setHandler(c.reqIndex, [&f](const TradeRequest& r, const TradePacketKey& k) {
            return f.broker.answer(r, k).untilRelease();
        });
        f.type("10000001", "135790");
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.server.requestCount() >= c.requestsSeen; }, 5000ms));
        platform::ui::test::loopRunsUntil(
            f.loop, [] { return false; }, 50ms);
        ASSERT_TRUE(f.view->m_bbusy);
        EXPECT_FALSE(f.view->doneButton->isEnabled());
        EXPECT_TRUE(f.view->cancelButton->isEnabled());
        // A field taking the keys meanwhile does not turn the line back to asking for its input.
        for (QWidget* field : {static_cast<QWidget*>(f.view->yz_Text), static_cast<QWidget*>(f.view->password_Text)}) {
            QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(field, &in);
            EXPECT_EQ(f.view->tips(), QStringLiteral("正在验证用户信息......"));
        }

        f.view->cancelButton->click();
        EXPECT_FALSE(f.view->m_bbusy);
        EXPECT_TRUE(f.view->doneButton->isEnabled());
        EXPECT_TRUE(f.view->account_Combobox->isEnabled());
        EXPECT_EQ(f.view->tips(), QStringLiteral("登录已取消"));
        EXPECT_EQ(f.show.closeLogins, 0);

        // The late answer, then long past every time-out.
        f.server.release();
        platform::ui::test::loopRunsUntil(
            f.loop, [] { return false; }, 200ms);
        f.clock->advance(30s);
        platform::ui::test::loopRunsUntil(
            f.loop, [] { return false; }, 200ms);
        EXPECT_TRUE(f.alerts.shown().empty()) << f.lastAlert().toStdString();
        EXPECT_EQ(f.show.afterLogins, 0);
        EXPECT_FALSE(f.hub.tradeLoginFlag);
        EXPECT_TRUE(f.view->doneButton->isEnabled());

        // Nothing of the attempt is left over: a new login goes through.
        f.server.setHandler(c.reqIndex,
                            [&f](const TradeRequest& r, const TradePacketKey& k) { return f.broker.answer(r, k); });
        f.type("10000001", "135790");
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.show.afterLogins > 0 || !f.alerts.shown().empty(); }, 5000ms));
        EXPECT_EQ(f.show.afterLogins, 1);
        EXPECT_TRUE(f.hub.tradeLoginFlag);
        EXPECT_TRUE(f.alerts.shown().empty()) << f.lastAlert().toStdString();
    }
}

TEST(TradeLogin, RefusedAccountClassLogsOutBeforeItsMessage) {
    for (const std::int32_t field : {500, 580}) {
        SCOPED_TRACE(field);
        TradeLoginFixture f;
        f.startServer();
        using H = tradeserver::TradeAnswers::Heading;
        f.server.setHandler(
            EGetData::kLoginIndex,
            tradeserver::answerText(tradeserver::TradeAnswers::table(
                1, {H{121, "资金账号"}, H{122, "姓名"}, H{field, "标志"}}, {{"10000001", "张三", "1"}})));
        f.view->saveAccount->setChecked(true);
        f.type("10000001", "135790");
        bool loggedInAtMessage = true;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            EULogin::kLGChange, [&](const platform::Notification&) { loggedInAtMessage = f.hub.tradeLoginFlag; });
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return !f.alerts.shown().empty(); }, 5000ms));
        EXPECT_EQ(f.lastAlert(), QStringLiteral("本系统只支持普通股票交易!"));
        EXPECT_FALSE(loggedInAtMessage);
        EXPECT_FALSE(f.hub.tradeLoginFlag);
        EXPECT_EQ(f.hub.inputSave.sessionID, 0u);
        EXPECT_TRUE(f.view->doneButton->isEnabled());
        EXPECT_FALSE(f.view->m_bbusy);
        EXPECT_TRUE(f.hub.clientinfos->multilogininfos->zhinfos.empty());
        EXPECT_EQ(f.show.afterLogins, 0);
    }
}

TEST(TradeLogin, AnswersOutsideALoginAreIgnoredButTheConnectionsOwnFailuresAreNot) {
    TradeLoginFixture f;
    auto answer = std::make_shared<ParseRecv>();
    answer->setFailure("S", "7", "服务器错误");
    f.view->OnReceiveData(EGetData::kLoginIndex, answer);
    EXPECT_TRUE(f.alerts.shown().empty());
    auto timeout = std::make_shared<ParseRecv>();
    timeout->setFailure("T", "-100", "接收应答超时或网络已断开");
    f.view->OnReceiveData(EGetData::kHolderIndex, timeout);
    EXPECT_EQ(f.lastAlert(), QStringLiteral("获取股东代码超时!"));
    // Off screen, a time-out shows nothing.
    f.view->bshowFlag = false;
    f.view->OnReceiveData(EGetData::kLoginIndex, timeout);
    EXPECT_EQ(f.alerts.shown().size(), 1u);
}

TEST(TradeLogin, SuitabilityOutcomeCompletesOrEndsTheLogin) {
    TradeLoginFixture f;
    f.view->OnPushVC({{"MSGTYPE", "other"}});
    EXPECT_EQ(f.show.afterLogins + f.show.closeLogins, 0);
    f.view->OnPushVC({{"MSGTYPE", "qorSDXCheckOK"}});
    EXPECT_EQ(f.show.afterLogins, 1);
    EXPECT_TRUE(f.hub.tradeLoginFlag);
    f.view->OnPushVC({{"MSGTYPE", "qorSDXCheckErr"}});
    EXPECT_EQ(f.show.closeLogins, 1);
}

TEST(TradeLogin, RememberedSiteOutsideTheListConnectsToTheFirstAndIsStored) {
    TradeLoginFixture f;
    f.startServer();
    f.setSites({f.server.port(), 1, 2});
    f.hub.clientinfos->localjysites->nlastindex = 5;
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 0 || !f.alerts.shown().empty(); }, 5000ms));
    EXPECT_EQ(f.show.afterLogins, 1) << f.lastAlert().toStdString();
    EXPECT_EQ(f.view->m_ncurindex, 0);
    EXPECT_EQ(f.hub.clientinfos->localjysites->nlastindex, 0);
}

// A site of the list that is down (nothing listens) does not stand between the trader and
// the login: the next one is tried, wrapping round the list from the remembered site, each
// once, without a box; only when every site failed does one box say so, and the form is free.
TEST(TradeLogin, ASiteThatIsDownIsPassedForTheNextAndOneBoxTellsWhenAllAre) {
    struct Case {
        const char* name;
        std::vector<bool> up;  // per site of the list
        std::int32_t remembered;
        std::int32_t loggedInAt;  // -1: no site answers
    };
    for (const Case& c : {Case{"the remembered site down", {false, true}, 0, 1},
                          Case{"the last site down, the list wraps", {true, false}, 1, 0},
                          Case{"every site down", {false, false, false}, 1, -1}}) {
        SCOPED_TRACE(c.name);
        TradeLoginFixture f;
        f.startServer();
        std::vector<platform::test::ClosedPort> closed(c.up.size());
        std::vector<std::uint16_t> ports;
        for (std::size_t i = 0; i < c.up.size(); ++i) ports.push_back(c.up[i] ? f.server.port() : closed[i].port());
        f.setSites(ports);
        f.hub.clientinfos->localjysites->nlastindex = c.remembered;
        f.type("10000001", "135790");
        f.view->doneButtonClick();
        ASSERT_TRUE(platform::ui::test::loopRunsUntil(
            f.loop, [&] { return f.show.afterLogins > 0 || !f.alerts.shown().empty(); }, 5000ms));
        if (c.loggedInAt >= 0) {
            EXPECT_EQ(f.show.afterLogins, 1) << f.lastAlert().toStdString();
            EXPECT_TRUE(f.alerts.shown().empty());
            EXPECT_EQ(f.hub.clientinfos->localjysites->nlastindex, c.loggedInAt);
            continue;
        }
        platform::ui::test::loopRunsUntil(
            f.loop, [] { return false; }, 100ms);
        ASSERT_EQ(f.alerts.shown().size(), 1u);
        EXPECT_EQ(f.lastAlert(), QString::fromUtf8(ETradeComm::kConnectFailedText));
        EXPECT_FALSE(f.view->m_bbusy);
        EXPECT_TRUE(f.view->doneButton->isEnabled());
        EXPECT_EQ(f.hub.clientinfos->localjysites->nlastindex, c.remembered);
    }
}

TEST(TradeLogin, ListAskingForTheSearchFindsTheFastestSiteFirst) {
    TradeLoginFixture f;
    f.startServer();
    tradeserver::TradeServer second;
    f.broker.serve(second);
    f.setSites({f.server.port(), second.start(0)});
    f.hub.clientinfos->localjysites->bfindbest = true;
    f.type("10000001", "135790");
    f.view->doneButtonClick();
    f.loop.processPending();
    platform::ui::test::processEvents();
    EXPECT_EQ(f.view->tips(), QStringLiteral("正在查找最快交易主站......"));
    EXPECT_FALSE(f.view->doneButton->isEnabled());
    ASSERT_TRUE(platform::ui::test::loopRunsUntil(
        f.loop, [&] { return f.show.afterLogins > 0 || !f.alerts.shown().empty(); }, 10000ms));
    EXPECT_EQ(f.show.afterLogins, 1) << f.lastAlert().toStdString();
    EXPECT_TRUE(f.hub.tradeLoginFlag);
}

namespace {

// A successful answer of one row with fields 1223 and 149.
std::shared_ptr<ParseRecv> checkAnswer(const std::string& result, const std::string& text) {
    auto answer = std::make_shared<ParseRecv>();
    answer->bsucflag = true;
    for (const std::int32_t id : {1223, 149}) {
        RecvField field;
        field.index = static_cast<std::int32_t>(answer->sFieldColstr.size());
        field.m_dwFieldId = id;
        answer->coldict[std::to_string(id)] = field;
        answer->sFieldColstr.push_back(field);
    }
    answer->sData = {{result, text}};
    return answer;
}

std::shared_ptr<ParseRecv> failedAnswer(const char* sign, const char* number, const char* text) {
    auto answer = std::make_shared<ParseRecv>();
    answer->setFailure(sign, number, text);
    return answer;
}

}  // namespace

TEST(TradeLogin, AccountCheckCompletesOrRefusesTheLogin) {
    struct Case {
        std::shared_ptr<ParseRecv> answer;
        int afterLogins;
        const char* alert;  // null: none
    };
    const Case cases[] = {
        {checkAnswer("0", "正常"), 1, nullptr},
        {checkAnswer("", ""), 1, nullptr},
        {checkAnswer("3", "账户状态异常,请联系营业部"), 0, "账户状态异常,请联系营业部"},
        {checkAnswer("3", ""), 0, nullptr},
        {failedAnswer("1", "-5", "柜台忙"), 0, "错误信息:-5柜台忙"},
        {failedAnswer("T", "-100", "接收应答超时或网络已断开"), 0, "获取股东代码超时!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert ? c.alert : "no alert");
        TradeLoginFixture f;
        f.view->m_bLoginFlag = true;
        f.view->m_bbusy = true;
        f.view->OnReceiveData(EULogin::kAccountCheckIndex, c.answer);
        EXPECT_EQ(f.show.afterLogins, c.afterLogins);
        ASSERT_EQ(f.alerts.shown().size(), c.alert ? 1u : 0u);
        EXPECT_EQ(f.lastAlert(), c.alert ? QString::fromUtf8(c.alert) : QString());
        // A refusal leaves the form enabled and idle, with no trade session.
        if (c.afterLogins == 0) {
            EXPECT_TRUE(f.view->doneButton->isEnabled());
            EXPECT_FALSE(f.view->m_bbusy);
            EXPECT_FALSE(f.hub.tradeLoginFlag);
        }
    }
}

TEST(TradeLogin, SuitabilityCheckKeepsItsNoticeAndCompletesTheLogin) {
    struct Case {
        std::shared_ptr<ParseRecv> answer;
        const char* notice;  // null: none kept
    };
    const Case cases[] = {
        {checkAnswer("1", "123456789第一行\\r\\n第二行和第三行内容0123456789abcdef"), "第一行\r第二行和第三行内容"},
        {checkAnswer("0", "123456789abcdefghijklmnopqrstuv"), "abcdef"},
        {checkAnswer("0", "123456789abcdefghijklmnopqrstu"), nullptr},  // thirty: too short
        {checkAnswer("2", "123456789abcdefghijklmnopqrstuvwxyz"), nullptr},
        {failedAnswer("1", "-5", "柜台忙"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice ? c.notice : "no notice");
        TradeLoginFixture f;
        f.view->m_bLoginFlag = true;
        f.view->OnReceiveData(EULogin::kSuitabilityCheckIndex, c.answer);
        EXPECT_EQ(f.show.afterLogins, 1);
        EXPECT_EQ(f.hub.saveDate.jysdxjc_login, c.notice ? c.notice : "");
        EXPECT_EQ(f.hub.saveDate.b_isFirstUsed, c.notice != nullptr);
    }
}

TEST(TradeLogin, SuitabilityQuestionnaireCanBePutOffOrStarted) {
    shell_test::prepareWebEngine();
    {
        TradeLoginFixture f;
        f.alerts.scriptChoice(1);  // "稍后评测"
        platform::NotificationCenter::defaultCenter().post(EULogin::kLGChange4, nullptr,
                                                           std::any(std::string("请完成适当性评测")));
        ASSERT_EQ(f.alerts.shown().size(), 1u);
        EXPECT_EQ(f.alerts.shown()[0].text, QStringLiteral("请完成适当性评测"));
        EXPECT_EQ(f.alerts.shown()[0].buttons, (std::vector<QString>{"开始评测", "稍后评测"}));
        EXPECT_EQ(f.show.afterLogins, 1);
    }
    {
        TradeLoginFixture f;
        platform::NotificationCenter::defaultCenter().post(EULogin::kLGChange3, nullptr,
                                                           std::any(std::string("须先评测")));
        ASSERT_EQ(f.alerts.shown().size(), 1u);
        EXPECT_EQ(f.alerts.shown()[0].buttons, (std::vector<QString>{"开始评测"}));
        EXPECT_EQ(f.show.afterLogins, 0);
        // "开始评测" opened the questionnaire's window with the view as its listener.
        LoginSDXWindowController* controller = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<LoginSDXWindowController*>(); found && top->isVisible())
                controller = found;
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->vcdelegate(), f.view.get());
        EXPECT_EQ(controller->window()->windowModality(), Qt::ApplicationModal);
        // The questionnaire's completion completes the login.
        controller->OnPushVC({{"MSGTYPE", "qorSDXCheckOK"}});
        EXPECT_EQ(f.show.afterLogins, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(TradeLogin, RefusedClientNoticesLeaveTheFormIdle) {
    const struct {
        std::int32_t kind;
        const char* site;
        const char* alert;  // null: none
    } cases[] = {
        {0, "", "您所使用的客户端版本过低已经停用，敬请通过官方网站下载安装最新版本"},
        {1, "", "根据适当性管理要求，请先到本公司网站完成风险承受能力评估后再进行投资"},
        {1, "www.example.cn", "根据适当性管理要求，请先到本公司网站（www.example.cn）完成风险承受能力评估后再进行投资"},
        {2, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TradeLoginFixture f;
        f.view->brokerWebAddress = c.site;
        f.view->disableAllbutton();
        f.view->m_bbusy = true;
        f.view->WOFALogin(c.kind);
        ASSERT_EQ(f.alerts.shown().size(), c.alert ? 1u : 0u);
        EXPECT_EQ(f.lastAlert(), c.alert ? QString::fromUtf8(c.alert) : QString());
        EXPECT_TRUE(f.view->doneButton->isEnabled());
        EXPECT_FALSE(f.view->m_bbusy);
    }
}

namespace {

// The login form shown in a window of its own, with the keys, as the login window shows it.
void showWithTheKeys(TradeLoginFixture& f, QWidget* field) {
    f.view->show();
    QApplication::setActiveWindow(f.view.get());
    field->setFocus(Qt::OtherFocusReason);
}

// A box the login opens answered by Return, as on screen, once it has been up a moment (by
// the main loop's `clock`); with a window manager, the window under it is then handed the keys
// by the manager too.
void answerTheNextBoxByReturn(bool windowManager, QWidget* under, platform::FakeClock& clock) {
    auto* watch = new QTimer(under);
    QObject::connect(watch, &QTimer::timeout, under, [watch, windowManager, under, &clock] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        watch->stop();
        watch->deleteLater();
        clock.advance(platform::ui::Alert::kUnreadGuard);
        QTest::keyClick(box, Qt::Key_Return);
        if (windowManager) QTimer::singleShot(0, under, [under] { under->activateWindow(); });
    });
    watch->start(5);
}

}  // namespace

// The login window by keys alone, with and without a window manager: Escape does what 取 消
// does, Return presses the button with the keys, Tab leads from the account to the password,
// a lost link's box closed by Return leaves the keys in a field that shows them, and the
// proxy's words go once its settings are confirmed.
TEST(TradeLogin, TheFormAnswersTheKeys) {
    struct Case {
        const char* name;
        std::function<void(TradeLoginFixture&, bool)> run;
    };
    const Case cases[] = {
        {"Escape in a field closes the form as 取 消",
         [](TradeLoginFixture& f, bool) {
             showWithTheKeys(f, f.view->password_Text);
             QTest::keyClick(f.view->password_Text, Qt::Key_Escape);
             EXPECT_EQ(f.show.closeLogins, 1);
         }},
        {"Return on 取 消 presses it",
         [](TradeLoginFixture& f, bool) {
             showWithTheKeys(f, f.view->cancelButton);
             QTest::keyClick(f.view->cancelButton, Qt::Key_Return);
             EXPECT_EQ(f.show.closeLogins, 1);
         }},
        {"Return on 系统设置 presses it",
         [](TradeLoginFixture& f, bool) {
             showWithTheKeys(f, f.view->txSetButton);
             QTest::keyClick(f.view->txSetButton, Qt::Key_Return);
             EXPECT_EQ(f.show.settingsOpened, 1);
         }},
        {"Escape in 通讯设置 closes it as 取消",
         [](TradeLoginFixture& f, bool) {
             EUSysConfig settings(&f.hub);
             settings.setShowDelegate(&f.show);
             settings.showInfo();
             settings.show();
             QApplication::setActiveWindow(&settings);
             settings.agentAddressText->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(settings.agentAddressText, Qt::Key_Escape);
             EXPECT_EQ(f.show.settingsClosed, 1);
         }},
        {"Return on 通讯设置's 取消 presses it",
         [](TradeLoginFixture& f, bool) {
             EUSysConfig settings(&f.hub);
             settings.setShowDelegate(&f.show);
             settings.showInfo();
             settings.show();
             QApplication::setActiveWindow(&settings);
             settings.cancelButton->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(settings.cancelButton, Qt::Key_Return);
             EXPECT_EQ(f.show.settingsClosed, 1);
         }},
        {"Tab from the account goes to the password",
         [](TradeLoginFixture& f, bool) {
             showWithTheKeys(f, f.view->account_Combobox);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             EXPECT_EQ(QApplication::focusWidget(), f.view->password_Text);
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("135"));
             EXPECT_EQ(f.view->password_Text->text(), QStringLiteral("135"));
         }},
        {"the lost link's box closed by Return leaves the keys in the code field",
         [](TradeLoginFixture& f, bool windowManager) {
             f.server.start(0);  // no broker: the key touch is never answered
             f.setSites({f.server.port()});
             f.type("10000001", "135790");
             showWithTheKeys(f, f.view->yz_Text);
             platform::ui::Alert::setSink(nullptr);
             answerTheNextBoxByReturn(windowManager, f.view.get(), *f.clock);
             f.view->doneButtonClick();
             ASSERT_TRUE(platform::ui::test::loopRunsUntil(
                 f.loop, [&] { return f.server.requestCount() > 0; }, 5000ms));
             f.clock->advance(30s);
             ASSERT_TRUE(platform::ui::test::loopRunsUntil(
                 f.loop, [&] { return !f.view->m_bbusy && QApplication::activeModalWidget() == nullptr; }, 5000ms));
             f.clock->advance(200ms);
             platform::ui::test::loopRunsUntil(
                 f.loop, [] { return false; }, 100ms);
             platform::ui::Alert::setSink(&f.alerts);
             EXPECT_EQ(QApplication::focusWidget(), f.view->yz_Text);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
             EXPECT_EQ(f.view->yz_Text->text(), QStringLiteral("7"));
         }},
        {"the proxy's words go once its settings are confirmed",
         [](TradeLoginFixture& f, bool) {
             f.startServer();
             shell_test::FailingProxy failing;
             f.hub.clientinfos->httpProxyInfo = failing.info(false);
             f.type("10000001", "135790");
             f.view->doneButtonClick();
             ASSERT_TRUE(platform::ui::test::loopRunsUntil(
                 f.loop, [&] { return !f.alerts.shown().empty() && !f.view->m_bbusy; }, 5000ms));
             platform::ui::test::loopRunsUntil(
                 f.loop, [] { return false; }, 300ms);
             ASSERT_EQ(f.view->tips(), QStringLiteral("代理服务器拒绝了用户名或密码!"));
             EUSysConfig settings(&f.hub);
             settings.showInfo();
             settings.doneButtonClick();
             EXPECT_EQ(f.view->tips(), QString());
         }},
    };
    for (const bool windowManager : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (windowManager ? ", with a window manager" : ", without one"));
            TradeLoginFixture f;
            c.run(f, windowManager);
            f.view->hide();
        }
    }
}
