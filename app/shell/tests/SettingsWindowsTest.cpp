// The settings window (numbers in range applied at once and put back on cancelling, others
// refused by name, server choices stored and switched to, the proxy stored without its
// password, a proxy in use without a host or a port refused) and the system status window
// (its rows before and after connecting, the keys that close it).

#include "ShellTestSupport.h"

#include "shell/EUMainView.h"
#include "shell/EUSysConfig.h"
#include "shell/EUSysStat.h"
#include "shell/ShellWindow.h"
#include "shell/SysConfigWindowController.h"
#include "shell/SysStatWindowController.h"

#include "quote/EComm.h"
#include "quote/EGetData.h"
#include "quoteserver/QuoteServer.h"
#include "proxyserver/ProxyServer.h"
#include "records/AsyncRecvDelegate.h"
#include "records/localCache.h"
#include "ui/Alert.h"

#include "uikit/ZqsqConfirmView.h"

#include "testsupport/BlockedPath.h"
#include "testsupport/ClosedPort.h"
#include "uitestsupport/TypedAndPasted.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>
#include <memory>
#include <optional>

using namespace etrade;
using namespace shell_test;
using namespace std::chrono_literals;

namespace {

class SheetDelegate : public RecordingShowDelegate {
public:
    void closeSysConfig() override { log.add("closeSysConfig"); }
    void closeSysStat() override { log.add("closeSysStat"); }
};

class RecordingTrade final : public TradeConnection {
public:
    int reconnects = 0;
    bool reconnect() override {
        ++reconnects;
        return false;
    }
};

TradeSiteInfo sites(const std::string& prefix) {
    TradeSiteInfo list;
    for (int i = 0; i < 3; ++i) {
        TradeSite site;
        site.sname = prefix + std::to_string(i + 1);
        site.ip = "10.0.0." + std::to_string(i + 1);
        site.nport = 7700 + i;
        list.tradesites.push_back(site);
    }
    return list;
}

std::string fileText(const std::filesystem::path& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

class SettingsFixture {
public:
    SettingsFixture() {
        app();
        hub.clientinfos = std::make_shared<ClientInfo>();
        ClientInfo& client = *hub.clientinfos;
        client.caches = localCache::initLoginInfo("test");
        client.hqParams = std::make_shared<HqParamInfo>();
        client.hqParams->bautocheckfast = false;
        client.httpProxyInfo = std::make_shared<HttpProxyInfo>();
        *client.localhqsites = sites("行情");
        *client.localjysites = sites("交易");
        hub.refreshTime = 10;
        hub.njylockspan = 10;
        hub.tradeLoginFlag = true;
        controller.setShowDelegate(&delegate);
        controller.refreshContent();
        view = controller.mainView();
    }

    void type(QLineEdit* field, const QString& text) {
        field->setText(text);
        view->controlTextDidEndEditing(field);
    }
    void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        view->comboBoxSelectionDidChange(box);
    }
    const localCache& cache() const { return *hub.clientinfos->caches; }
    // The sheet shown and active with both number fields open to typing.
    void showWithNumberFields() {
        hub.clientinfos->hqParams->bautorefreshhq = true;
        controller.refreshContent();
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // The refresh (or the lock) field focused with its text selected, ready to be typed over.
    QLineEdit* selectField(bool refresh) {
        QLineEdit* edit = refresh ? view->refreshCountText : view->lockspanText;
        edit->setFocus();
        edit->selectAll();
        return edit;
    }
    float& live(bool refresh) { return refresh ? hub.refreshTime : hub.njylockspan; }

    TempHome home;
    platform::MainLoop loop;
    EComm comm{loop};
    RecordingTrade trade;
    EGetData hub{&comm, &trade, loop};
    SheetDelegate delegate;
    ShellWindow window;
    SysConfigWindowController controller{&window, &hub};
    EUSysConfig* view = nullptr;
};

TEST(SettingsWindow, ShowsTheCurrentSettings) {
    SettingsFixture f;
    f.hub.clientinfos->localhqsites->nlastindex = 2;
    f.hub.clientinfos->hqParams->bautorefreshhq = false;
    f.hub.clientinfos->httpProxyInfo->beUsedFlag = true;
    f.hub.clientinfos->httpProxyInfo->httpProxyAddress = "proxy.lan";
    f.controller.refreshContent();
    EXPECT_EQ(f.view->hqSiteComboBox->count(), 3);
    EXPECT_EQ(f.view->hqSiteComboBox->currentText(), QStringLiteral("行情3"));
    EXPECT_EQ(f.view->jySiteComboBox->currentText(), QStringLiteral("交易1"));
    EXPECT_TRUE(f.view->hqSiteComboBox->isEnabled());
    EXPECT_FALSE(f.view->xyjySiteComboBox->isEnabled());
    EXPECT_TRUE(f.view->refreshCountText->text().isEmpty());
    EXPECT_FALSE(f.view->refreshCountText->isEnabled());
    EXPECT_EQ(f.view->lockspanText->text(), QStringLiteral("10"));
    EXPECT_EQ(f.view->agentAddressText->text(), QStringLiteral("proxy.lan"));
    EXPECT_TRUE(f.view->agentAddressText->isEnabled());
    f.view->autoRefresh->click();
    EXPECT_EQ(f.view->refreshCountText->text(), QStringLiteral("10"));
    f.view->httpAgentFlag->click();
    EXPECT_FALSE(f.view->agentPasswordText->isEnabled());
    f.view->autoFindbest->click();
    EXPECT_FALSE(f.view->jySiteComboBox->isEnabled());
}

// Leaving trading is not quitting: the sheet still has the settings to show afterwards.
TEST(SettingsWindow, ShowsTheSettingsAfterLeavingTrading) {
    SettingsFixture f;
    PaneLog log;
    RecordingTradeState trade;
    MainViewPaneMakers parts = recordingParts(log, trade);
    parts.logoutTrade = [](EGetData& data) { data.logoutTrade(); };
    EUMainView main(&f.hub, QRectF(0, 0, 1024, 680), f.loop, parts);
    main.tradeShowFlag = true;
    main.dealTradeViewShow();
    main.closeButtonClick();
    ASSERT_FALSE(f.hub.tradeLoginFlag);
    ASSERT_TRUE(f.hub.clientinfos);
    f.view->jySiteComboBox->clear();
    f.view->lockspanText->clear();
    f.controller.refreshContent();
    // The fresh client state's sites, as read from the files.
    const auto sites = static_cast<int>(f.hub.clientinfos->localjysites->tradesites.size());
    EXPECT_GT(sites, 0);
    EXPECT_EQ(f.view->jySiteComboBox->count(), sites);
    EXPECT_EQ(f.view->lockspanText->text(), QStringLiteral("10"));
}

// A number field keeps whatever is typed or pasted into it. Text that is no whole number in
// the field's range is neither applied when the field is left nor changed into another
// number: 确定 is refused naming the field and its range, and nothing is stored; the refused
// text is chosen, for the next digits to replace. 取消 leaves the periods as they were.
TEST(SettingsWindow, ANumberNotWholeOrOutOfRangeIsKeptAndRefusedByName) {
    enum class Way { typed, pasted };
    const char* const common[] = {"1e5", "-5", "+5", "1,000", "12.345", "0", "0x10", "１００", "99999999999"};
    struct Field {
        bool refresh;
        const char* refusal;
        std::vector<const char*> extra;  // just outside the range
    };
    const Field fields[] = {
        {true, "刷新间隔应为5到3600秒之间的整数", {"3", "3601"}},
        {false, "交易锁定时间应为1到1440分钟之间的整数", {"1441", "12345"}},
    };
    for (const Field& field : fields) {
        std::vector<const char*> inputs(std::begin(common), std::end(common));
        inputs.insert(inputs.end(), field.extra.begin(), field.extra.end());
        for (const Way way : {Way::typed, Way::pasted}) {
            for (const char* input : inputs) {
                const QString text = QString::fromUtf8(input);
                SCOPED_TRACE(std::string(field.refresh ? "refresh " : "lock ") +
                             (way == Way::typed ? "typed " : "pasted ") + input);
                SettingsFixture f;
                platform::ui::ScriptedAlertSink alerts;
                f.showWithNumberFields();
                QLineEdit* edit = f.selectField(field.refresh);
                const float& live = f.live(field.refresh);
                if (way == Way::typed)
                    platform::ui::test::typeText(edit, text);
                else
                    platform::ui::test::pasteText(edit, text);
                EXPECT_EQ(edit->text(), text);
                QTest::keyClick(edit, Qt::Key_Tab);
                EXPECT_FALSE(edit->hasFocus());
                EXPECT_EQ(edit->text(), text);
                EXPECT_EQ(live, 10);

                f.view->doneButtonClick();
                ASSERT_EQ(alerts.shown().size(), 1u);
                EXPECT_EQ(alerts.shown()[0].text, QString::fromUtf8(field.refusal));
                EXPECT_TRUE(f.delegate.log.calls.empty());  // the sheet stays open
                EXPECT_EQ(edit->text(), text);
                EXPECT_EQ(live, 10);
                EXPECT_FALSE(f.cache().loadHqParamInfo().has_value());
                // The refused text has the keys, chosen: digits typed next replace it.
                EXPECT_TRUE(edit->hasFocus());
                EXPECT_EQ(edit->selectedText(), text);
                platform::ui::test::typeText(edit, QStringLiteral("20"));
                EXPECT_EQ(edit->text(), QStringLiteral("20"));
                f.view->cancelButtonClick();
                EXPECT_EQ(live, 10);
                EXPECT_FALSE(f.cache().loadHqParamInfo().has_value());
            }
        }
    }
}

// A whole number in range applies when the field is left; 取消, or closing the sheet by its
// title bar, puts the period back as the sheet found it; 确定 stores it and keeps it.
TEST(SettingsWindow, ANumberInRangeAppliesAtOnceUntilCancelled) {
    enum class End { cancel, close, confirm };
    struct Case {
        bool refresh;
        const char* typed;
        float live;
    };
    const Case cases[] = {
        {true, "5", 5},  {true, "30", 30},  {true, "3600", 3600},
        {false, "1", 1}, {false, "45", 45}, {false, "1440", 1440},
    };
    for (const End end : {End::cancel, End::close, End::confirm}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.refresh ? "refresh " : "lock ") + c.typed + " end " +
                         std::to_string(static_cast<int>(end)));
            SettingsFixture f;
            platform::ui::ScriptedAlertSink alerts;
            f.showWithNumberFields();
            QLineEdit* edit = f.selectField(c.refresh);
            const float& live = f.live(c.refresh);
            platform::ui::test::typeText(edit, QString::fromLatin1(c.typed));
            QTest::keyClick(edit, Qt::Key_Tab);
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed));
            EXPECT_EQ(live, c.live);
            if (end == End::cancel) {
                f.view->cancelButtonClick();
            } else if (end == End::close) {
                f.window.close();
            } else {
                f.view->doneButtonClick();
                f.window.close();
            }
            EXPECT_TRUE(alerts.shown().empty());
            EXPECT_EQ(live, end == End::confirm ? c.live : 10);
            const auto stored = f.cache().loadHqParamInfo();
            ASSERT_EQ(stored.has_value(), end == End::confirm);
            if (stored) {
                EXPECT_EQ(c.refresh ? stored->nhqrefreshspan : stored->njylockspan, static_cast<std::int32_t>(c.live));
            }
        }
    }
}

// A period out of range the trader did not edit (a settings file without one) is the one in
// force: confirming keeps it, with no refusal.
TEST(SettingsWindow, AnUneditedPeriodIsKeptOnConfirmation) {
    SettingsFixture f;
    platform::ui::ScriptedAlertSink alerts;
    f.hub.refreshTime = 0;
    f.controller.refreshContent();
    ASSERT_EQ(f.view->refreshCountText->text(), QStringLiteral("0"));
    f.view->doneButtonClick();
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(f.delegate.log.calls, std::vector<std::string>{"closeSysConfig"});
    EXPECT_EQ(f.hub.refreshTime, 0);
}

// Emptied, a field holds no period to confirm: 确定 is refused and the periods stay.
TEST(SettingsWindow, AnEmptyFieldKeepsThePeriodOnConfirmation) {
    SettingsFixture f;
    platform::ui::ScriptedAlertSink alerts;
    f.view->refreshCountText->clear();
    f.view->lockspanText->clear();
    f.view->doneButtonClick();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].text, QStringLiteral("请输入刷新间隔,应为5到3600秒之间的整数"));
    EXPECT_TRUE(f.delegate.log.calls.empty());
    EXPECT_EQ(f.hub.refreshTime, 10);
    EXPECT_EQ(f.hub.njylockspan, 10);
    EXPECT_FALSE(f.cache().loadHqParamInfo().has_value());
}

// Escape is 取消: a number typed and left as the sheet closes applies nothing. The field
// loses the keys only once the window has gone, after Escape put the periods back.
TEST(SettingsWindow, EscapePutsATypedNumberBackAsCancelDoes) {
    for (const bool refresh : {true, false}) {
        SCOPED_TRACE(refresh ? "refresh" : "lock");
        SettingsFixture f;
        platform::ui::ScriptedAlertSink alerts;
        f.showWithNumberFields();
        QLineEdit* edit = f.selectField(refresh);
        const float& live = f.live(refresh);
        platform::ui::test::typeText(edit, QStringLiteral("30"));
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(f.delegate.log.calls, std::vector<std::string>{"closeSysConfig"});
        f.window.hide();
        edit->clearFocus();  // as its window goes
        QCoreApplication::processEvents();
        EXPECT_EQ(live, 10);
        EXPECT_FALSE(f.cache().loadHqParamInfo().has_value());
        EXPECT_TRUE(alerts.shown().empty());
    }
}

// A number field the trader emptied holds no period: 确定 names the field and what it takes,
// and the sheet stays open with nothing stored.
TEST(SettingsWindow, AFieldEmptiedIsRefusedInWords) {
    struct Case {
        bool refresh;
        const char* refusal;
    };
    const Case cases[] = {
        {true, "请输入刷新间隔,应为5到3600秒之间的整数"},
        {false, "请输入交易锁定时间,应为1到1440分钟之间的整数"},
    };
    for (const Case& c : cases) {
        for (const char* left : {"", " ", "\n"}) {
            SCOPED_TRACE(std::string(c.refresh ? "refresh " : "lock ") + "left '" + left + "'");
            SettingsFixture f;
            platform::ui::ScriptedAlertSink alerts;
            f.showWithNumberFields();
            QLineEdit* edit = f.selectField(c.refresh);
            QTest::keyClick(edit, Qt::Key_Backspace);
            if (*left) platform::ui::test::pasteText(edit, QString::fromUtf8(left));
            f.view->doneButtonClick();
            ASSERT_EQ(alerts.shown().size(), 1u);
            EXPECT_EQ(alerts.shown()[0].text, QString::fromUtf8(c.refusal));
            EXPECT_TRUE(f.delegate.log.calls.empty());  // the sheet stays open
            EXPECT_EQ(f.live(c.refresh), 10);
            EXPECT_FALSE(f.cache().loadHqParamInfo().has_value());
        }
    }
}

// A number pasted with the blanks or the line end a copied cell brings is the number shown:
// taken on confirmation.
TEST(SettingsWindow, APastedNumberIsTakenWithoutTheBlanksAroundIt) {
    const char* const pasted[] = {"30\n", "30\r\n", " 30 ", "\t30", "30\u3000"};
    for (const char* text : pasted) {
        const QString number = QString::fromUtf8(text);
        SCOPED_TRACE(text);
        SettingsFixture f;
        platform::ui::ScriptedAlertSink alerts;
        f.showWithNumberFields();
        for (const bool refresh : {true, false}) platform::ui::test::pasteText(f.selectField(refresh), number);
        f.view->doneButtonClick();
        EXPECT_TRUE(alerts.shown().empty()) << (alerts.shown().empty() ? "" : alerts.shown()[0].text.toStdString());
        EXPECT_EQ(f.hub.refreshTime, 30);
        EXPECT_EQ(f.hub.njylockspan, 30);
        const auto stored = f.cache().loadHqParamInfo();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->nhqrefreshspan, 30);
        EXPECT_EQ(stored->njylockspan, 30);
    }
}

TEST(SettingsWindow, ChoosingAServerSwitchesAndSavesBeforeConfirmation) {
    SettingsFixture f;
    f.comm.connFlag = true;
    f.choose(f.view->hqSiteComboBox, 1);
    EXPECT_FALSE(f.comm.connFlag);
    TradeSiteInfo stored;
    ASSERT_TRUE(f.cache().loadLocalHqSite(stored));
    EXPECT_EQ(stored.nlastindex, 1);
    EXPECT_EQ(f.hub.GetHqLoginSite(1)->sname, "行情2");

    f.choose(f.view->jySiteComboBox, 2);
    EXPECT_EQ(f.trade.reconnects, 1);
    ASSERT_TRUE(f.cache().loadLocalJySite(stored));
    EXPECT_EQ(stored.nlastindex, 2);
    // The same choice again changes nothing.
    f.choose(f.view->jySiteComboBox, 2);
    EXPECT_EQ(f.trade.reconnects, 1);
}

TEST(SettingsWindow, ConfirmingAppliesTheBoxesOnlyWithTheSearchStoredOff) {
    for (bool searchOn : {false, true}) {
        SCOPED_TRACE(searchOn);
        SettingsFixture f;
        f.hub.clientinfos->hqParams->bautocheckfast = searchOn;
        {
            const QSignalBlocker quiet(f.view->hqSiteComboBox);
            f.view->hqSiteComboBox->setCurrentIndex(2);
        }
        f.view->doneButtonClick();
        EXPECT_EQ(f.hub.clientinfos->localhqsites->nlastindex, searchOn ? 0 : 2);
    }
}

TEST(SettingsWindow, ConfirmingStoresFlagsAndProxyWithoutThePasswordInTheFile) {
    SettingsFixture f;
    f.view->autoFindbest->setChecked(true);
    f.view->httpAgentFlag->setChecked(false);
    f.view->agentAddressText->setText(QStringLiteral("proxy.lan"));
    f.view->agentPortText->setText(QStringLiteral("3128"));
    f.view->agentUserText->setText(QStringLiteral("alice"));
    f.view->agentPasswordText->setText(QStringLiteral("s3cr3t-pw"));
    f.type(f.view->lockspanText, QStringLiteral("45"));
    f.view->doneButtonClick();

    const auto params = f.cache().loadHqParamInfo();
    ASSERT_TRUE(params);
    EXPECT_TRUE(params->bautocheckfast);
    EXPECT_EQ(params->njylockspan, 45);
    EXPECT_TRUE(f.hub.clientinfos->localhqsites->bfindbest);
    EXPECT_TRUE(f.hub.clientinfos->localjysites->bfindbest);

    const auto proxy = f.cache().loadHttpProxyInfo();
    ASSERT_TRUE(proxy);
    EXPECT_FALSE(proxy->beUsedFlag);
    EXPECT_EQ(proxy->httpProxyAddress, "proxy.lan");
    EXPECT_EQ(proxy->httpProxyPort, "3128");
    EXPECT_EQ(proxy->httpProxyUsername, "alice");
    EXPECT_TRUE(proxy->httpProxyPassword.empty());
    // The running program keeps it for its connections.
    EXPECT_EQ(f.hub.getHttpProxyPassword(), "s3cr3t-pw");
    EXPECT_EQ(fileText(f.home.path()).find("s3cr3t-pw"), std::string::npos);
}

// A setting whose file cannot be written (a read-only folder, a full disk) still holds for the
// run, and closing the sheet says that it was not saved instead of closing as if it were.
TEST(SettingsWindow, ASaveThatFailsIsToldWhenTheSheetCloses) {
    struct Case {
        const char* name;
        bool block;
        bool configFolder;  // else the quote site list's folder
        bool confirm;  // else a server is chosen and the sheet cancelled
    };
    const Case cases[] = {
        {"confirming with the configuration folder unwritable", true, true, true},
        {"a server chosen with the site list's folder unwritable", true, false, false},
        {"confirming with every folder writable", false, true, true},
    };
    const QString unsaved = QStringLiteral("设置未能保存，仅在本次运行中有效，重新启动后将恢复原来的设置。\n"
                                           "请检查磁盘空间和配置目录的写入权限。");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        platform::ui::ScriptedAlertSink alerts;
        const auto folder =
            c.configFolder ? localCache::configFolder("test") : localCache::brokerFolder("test") / "udata" / "hqdata";
        std::optional<platform::test::BlockedPath> blocked;
        if (c.block) blocked.emplace(platform::test::BlockedPath::unwritableFolder(folder));
        SCOPED_TRACE(blocked ? blocked->description() : "nothing blocked");
        if (c.confirm) {
            f.type(f.view->lockspanText, QStringLiteral("45"));
            f.view->autoFindbest->setChecked(true);
            f.view->doneButtonClick();
            EXPECT_EQ(f.hub.njylockspan, 45.0f);
            EXPECT_TRUE(f.hub.clientinfos->hqParams->bautocheckfast);
        } else {
            f.choose(f.view->hqSiteComboBox, 1);
            f.view->cancelButtonClick();
            EXPECT_EQ(f.hub.GetHqLoginSite(1)->sname, "行情2");
        }
        EXPECT_TRUE(f.delegate.log.has("closeSysConfig"));
        std::vector<QString> texts;
        for (const auto& a : alerts.shown()) texts.push_back(a.text);
        EXPECT_EQ(texts, c.block ? std::vector<QString>{unsaved} : std::vector<QString>{});
        // Shown again and closed without a change: nothing more to tell.
        f.controller.refreshContent();
        f.view->cancelButtonClick();
        EXPECT_EQ(alerts.shown().size(), texts.size());
    }
}

// A settings file that could not be read at the start is left alone, its saves refused: the
// box names that file with the reason, as the start did, says which settings were kept
// and which not, and blames neither the disk nor the folder.
TEST(SettingsWindow, ASaveRefusedForAnUnreadableFileNamesItAndWhatWasKept) {
    struct Case {
        const char* name;
        bool quoteSettings;  // else the proxy's file is unreadable
        QString told;
    };
    const Case cases[] = {
        {"the quote settings' file", true,
         QStringLiteral(
             "行情与交易设置未能保存，仅在本次运行中有效，重新启动后将恢复原来的设置；代理服务器设置已保存。")},
        {"the proxy's file", false,
         QStringLiteral(
             "代理服务器设置未能保存，仅在本次运行中有效，重新启动后将恢复原来的设置；行情与交易设置已保存。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        platform::ui::ScriptedAlertSink alerts;
        const localCache& cache = f.cache();
        ASSERT_TRUE(cache.SaveHqParamInfo(f.hub.clientinfos->hqParams.get()));
        ASSERT_TRUE(cache.SaveHttpProxyInfo(f.hub.clientinfos->httpProxyInfo.get()));
        const std::string file = c.quoteSettings ? cache.localhqparamcachefile() : cache.httpproxyinfoparamcachefile();
        auto blocked = platform::test::BlockedPath::unreadableInPlace(file);
        SCOPED_TRACE(blocked.description());
        // Read as at the start.
        EXPECT_FALSE(c.quoteSettings ? cache.loadHqParamInfo().has_value() : cache.loadHttpProxyInfo().has_value());
        f.type(f.view->lockspanText, QStringLiteral("45"));
        f.view->doneButtonClick();
        ASSERT_EQ(alerts.shown().size(), 1u);
        const QString text = alerts.shown()[0].text;
        EXPECT_TRUE(text.startsWith(c.told)) << text.toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("设置文件无法读取，保持原样，不会被改写：\n%1\n（").arg(QString::fromStdString(file))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("磁盘空间"))) << text.toStdString();
        if (!c.quoteSettings) {
            const auto stored = cache.loadHqParamInfo();
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->njylockspan, 45);
        }
    }
}

// A proxy in use needs a host and a port it can reach: anything else is refused with a word,
// the sheet stays open on the field to mend and the settings stored before are kept.
TEST(SettingsWindow, AProxyInUseWithoutAHostOrAUsablePortIsRefused) {
    struct Case {
        bool used;
        const char* address;
        const char* port;
        const char* refusal;  // none: stored
    };
    const char* noHost = "请输入HTTP代理服务器的地址";
    const char* noPort = "请输入HTTP代理服务器的端口";
    const char* badPort = "HTTP代理服务器的端口应为1到65535之间的数字";
    const Case cases[] = {
        {true, "", "", noHost},
        {true, "   ", "3128", noHost},
        {true, "(null)", "3128", noHost},
        {true, "proxy.lan", "", noPort},
        {true, "proxy.lan", "  ", noPort},
        {true, "proxy.lan", "0", badPort},
        {true, "proxy.lan", "65536", badPort},
        {true, "proxy.lan", "31a8", badPort},
        {true, "proxy.lan", "-80", badPort},
        {true, "proxy.lan", "99999999999999999999", badPort},
        {true, "proxy.lan", "3128", nullptr},
        {true, "10.1.2.3", "65535", nullptr},
        {true, "proxy.lan", " 1 ", nullptr},
        // Not in use: kept as typed, whatever it holds.
        {false, "", "", nullptr},
        {false, "proxy.lan", "31a8", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.used ? "used " : "unused ") + c.address + ":" + c.port);
        SettingsFixture f;
        platform::ui::ScriptedAlertSink alerts;
        HttpProxyInfo& live = *f.hub.clientinfos->httpProxyInfo;
        live.beUsedFlag = true;
        live.httpProxyAddress = "old.lan";
        live.httpProxyPort = "8080";
        f.cache().SaveHttpProxyInfo(&live);
        f.view->showInfo();
        f.view->httpAgentFlag->setChecked(c.used);
        f.view->agentAddressText->setText(QString::fromUtf8(c.address));
        f.view->agentPortText->setText(QString::fromUtf8(c.port));
        f.view->autoFindbest->setChecked(true);
        f.view->doneButtonClick();

        const auto stored = f.cache().loadHttpProxyInfo();
        ASSERT_TRUE(stored);
        if (c.refusal) {
            ASSERT_EQ(alerts.shown().size(), 1u);
            EXPECT_EQ(alerts.shown()[0].text, QString::fromUtf8(c.refusal));
            EXPECT_TRUE(f.delegate.log.calls.empty());  // the sheet stays open
            EXPECT_EQ(stored->httpProxyAddress, "old.lan");
            EXPECT_EQ(stored->httpProxyPort, "8080");
            EXPECT_TRUE(stored->beUsedFlag);
            EXPECT_EQ(live.httpProxyAddress, "old.lan");
            EXPECT_EQ(live.httpProxyPort, "8080");
            EXPECT_FALSE(f.cache().loadHqParamInfo().has_value());
            // What was typed stays for mending.
            EXPECT_EQ(f.view->agentAddressText->text(), QString::fromUtf8(c.address));
            EXPECT_EQ(f.view->agentPortText->text(), QString::fromUtf8(c.port));
        } else {
            EXPECT_TRUE(alerts.shown().empty());
            EXPECT_EQ(f.delegate.log.calls, std::vector<std::string>{"closeSysConfig"});
            EXPECT_EQ(stored->beUsedFlag, c.used);
            EXPECT_EQ(stored->httpProxyAddress, c.address);
            EXPECT_EQ(stored->httpProxyPort, c.port);
            const auto params = f.cache().loadHqParamInfo();
            ASSERT_TRUE(params);
            EXPECT_TRUE(params->bautocheckfast);
        }
    }
}

// What the sheet says by the proxy fields: that the password is not kept, and while trading
// that the trade session takes the new route only when it next connects.
TEST(SettingsWindow, TheProxyNotesSayWhatIsKeptAndWhenTradingFollows) {
    for (const bool trading : {false, true}) {
        SCOPED_TRACE(trading ? "trading" : "quotes only");
        SettingsFixture f;
        f.hub.tradeLoginFlag = trading;
        f.view->showInfo();
        EXPECT_FALSE(f.view->passwordNote->isHidden());
        EXPECT_TRUE(f.view->passwordNote->text().contains(QStringLiteral("密码不会保存")));
        EXPECT_EQ(f.view->tradeRouteNote->isHidden(), !trading);
        EXPECT_TRUE(f.view->tradeRouteNote->text().contains(QStringLiteral("下次连接")));
    }
}

// The proxy switched on, off and to one that cannot be reached, each from the sheet while
// the quote connection runs: confirming moves the connection at once, and the next quote
// request goes the way the sheet names. A logged-in trade session is left alone.
TEST(SettingsWindow, ConfirmingAProxyChangeMovesTheRunningQuoteConnection) {
    quoteserver::QuoteServer quotes;
    quotes.setDefaultHandler(quoteserver::cannedAnswer({1, 2, 3}));
    const std::uint16_t quotePort = quotes.start();
    ProxyServer proxy(ProxyServer::Options{});
    const platform::test::ClosedPort refusing;

    SettingsFixture f;
    TradeSite site;
    site.ip = "127.0.0.1";
    site.nport = quotePort;
    site.sname = "本地行情";
    f.hub.clientinfos->localhqsites->tradesites = {site};
    f.hub.clientinfos->localhqsites->nlastindex = 0;
    std::vector<std::string> alerts;
    f.comm.setAlertPresenter([&alerts](const std::string&, const std::string& text, const std::string&) {
        alerts.push_back(text);
        return 1;
    });
    struct QuoteView : AsyncRecvDelegate {
        std::vector<HqResultData> answers;
        using AsyncRecvDelegate::OnReceiveData;
        void OnReceiveData(std::int32_t, std::int32_t, const HqResultData& r) override { answers.push_back(r); }
    } view;
    const auto win = static_cast<std::int16_t>(f.comm.areceiver().SetWinobjs(&view));
    std::int16_t asked = 0;
    const auto ask = [&]() -> int {
        const Bytes body{0xf4, 0x11};
        f.comm.AsyncSendData(body, static_cast<std::uint16_t>(body.size()), win, ++asked);
        if (!f.loop.runUntil([&] { return view.answers.size() == static_cast<std::size_t>(asked); }, 5s)) return -9;
        return view.answers.back().resultStat;
    };
    const auto confirm = [&](bool used, std::uint16_t port) {
        f.view->showInfo();
        f.view->httpAgentFlag->setChecked(used);
        f.view->agentAddressText->setText(QStringLiteral("127.0.0.1"));
        f.view->agentPortText->setText(QString::number(port));
        f.view->doneButtonClick();
    };

    ASSERT_EQ(ask(), 1);
    EXPECT_TRUE(proxy.handshakes().empty());
    struct Step {
        const char* name;
        bool used;
        std::uint16_t port;
        int answer;
        std::size_t tunnels;  // tunnels the proxy has opened by then
        int quoteConnections;
        std::vector<std::string> alerts;
    };
    const Step steps[] = {
        {"on", true, proxy.port(), 1, 1, 2, {}},
        {"off", false, proxy.port(), 1, 1, 3, {}},
        {"on again", true, proxy.port(), 1, 2, 4, {}},
        {"unreachable", true, refusing.port(), 0, 2, 4, {"连接代理服务器失败!"}},
        {"off again", false, refusing.port(), 1, 2, 5, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        alerts.clear();
        confirm(step.used, step.port);
        // The old link is dropped on confirmation, not left for a request to find.
        EXPECT_FALSE(f.comm.connFlag);
        EXPECT_EQ(ask(), step.answer);
        EXPECT_EQ(proxy.targets().size(), step.tunnels);
        EXPECT_EQ(quotes.connectionsAccepted(), step.quoteConnections);
        EXPECT_EQ(alerts, step.alerts);
    }
    ASSERT_FALSE(proxy.targets().empty());
    EXPECT_EQ(proxy.targets()[0], "127.0.0.1:" + std::to_string(quotePort));
    EXPECT_EQ(f.trade.reconnects, 0);
}

// ---- System status ----

class StatusFixture {
public:
    StatusFixture() {
        app();
        hub.clientinfos = std::make_shared<ClientInfo>();
        *hub.clientinfos->localhqsites = sites("行情");
        *hub.clientinfos->localjysites = sites("交易");
        *hub.clientinfos->localxyjysites = sites("信用");
        window.setContentRect(QRect(0, 0, 300, 150));
        controller = std::make_unique<SysStatWindowController>(&window, &hub);
        controller->setShowDelegate(&delegate);
    }
    std::vector<QString> values() {
        controller->refreshContent();
        std::vector<QString> shown;
        shown.reserve(5);
        for (int row = 0; row < 5; ++row) shown.push_back(controller->mainView()->myTableView->item(row, 1)->text());
        return shown;
    }

    platform::MainLoop loop;
    EComm comm{loop};
    TradeConnection trade;
    EGetData hub{&comm, &trade, loop};
    SheetDelegate delegate;
    ShellWindow window;
    std::unique_ptr<SysStatWindowController> controller;
};

TEST(SettingsWindow, NoticeModesShowTheConfirmationAndCloseEndsTheirModalRun) {
    const struct {
        std::unique_ptr<SysConfigWindowController> (*make)(ShellWindow*);
        const char* title;
    } cases[] = {{&SysConfigWindowController::initWithMyWindow2, "合约展期客户须知"},
                 {&SysConfigWindowController::initWithMyWindow3, "公告"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ShellWindow window;
        std::unique_ptr<SysConfigWindowController> controller = c.make(&window);
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
        ASSERT_NE(controller->mainView2(), nullptr);
        EXPECT_EQ(window.contentView(), controller->mainView2());
        EXPECT_EQ(controller->mainView(), nullptr);
        EXPECT_EQ(controller->mainGetdata(), nullptr);
        EXPECT_FALSE(controller->m_bmodalflag);

        controller->mainView2()->ShowQsNotify("今日公告");
        EXPECT_EQ(controller->mainView2()->m_texttip()->toPlainText(), QStringLiteral("今日公告"));
        controller->m_bmodalflag = true;
        // The view's own button closes the window, which ends the run.
        QTimer::singleShot(0, controller->mainView2()->m_bcancelbut(), &QPushButton::click);
        controller->runModal();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        EXPECT_FALSE(controller->m_bmodalflag);
    }
}

TEST(SettingsWindow, ClosingANoticeWithoutAModalRunOnlyClearsTheFlag) {
    ShellWindow window;
    auto controller = SysConfigWindowController::initWithMyWindow3(&window);
    window.show();
    window.close();
    EXPECT_FALSE(controller->m_bmodalflag);
    // The controller may go before its window.
    controller.reset();
    window.show();
    window.close();
}

TEST(StatusWindow, RowsBeforeAndAfterConnecting) {
    struct Case {
        const char* name;
        bool quote;
        bool tradeUp;
        std::int32_t credit;
        std::vector<QString> values;
    };
    const QString brand = QStringLiteral("鸿屿证券网上交易");
    const std::vector<Case> cases = {
        {"nothing connected",
         false,
         false,
         0,
         {brand, QStringLiteral("未连接行情主站"), "", QStringLiteral("未连接交易主站"), ""}},
        {"a credit login without a link",
         false,
         false,
         1,
         {brand, QStringLiteral("未连接行情主站"), "", QStringLiteral("未连接信用主站"), ""}},
        {"both connected",
         true,
         true,
         0,
         {brand, QStringLiteral("行情1"), QStringLiteral("10.0.0.1(7700)"), QStringLiteral("交易1"),
          QStringLiteral("10.0.0.1(7700)")}},
        {"a credit link",
         false,
         true,
         1,
         {brand, QStringLiteral("未连接行情主站"), "", QStringLiteral("信用1"), QStringLiteral("10.0.0.1(7700)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture f;
        f.comm.connFlag = c.quote;
        f.trade.m_bconokflag = c.tradeUp;
        f.hub.nyybsHT = c.credit;
        EXPECT_EQ(f.values(), c.values);
    }
    StatusFixture f;
    const QStringList names = {QStringLiteral("程序名"), QStringLiteral("行情主站"), QStringLiteral("行情地址"),
                               QStringLiteral("交易主站"), QStringLiteral("交易地址")};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(f.controller->mainView()->objectValue("name", row), names[row]);
    EXPECT_EQ(f.controller->mainView()->objectValue("name", 5), QString());
    EXPECT_EQ(f.controller->mainView()->objectValue("value", 5), QString());
    EXPECT_EQ(f.controller->mainView()->objectValue("other", 0), QString());
}

TEST(StatusWindow, ReturnEscapeAndKeypadEnterClose) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},    {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true}, {Qt::Key_Space, Qt::NoModifier, false},
        {Qt::Key_A, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        StatusFixture f;
        QTest::keyClick(f.controller->mainView(), c.key, c.modifiers);
        EXPECT_EQ(f.delegate.log.has("closeSysStat"), c.closes);
    }
    StatusFixture f;
    f.controller->mainView()->cancelButton->click();
    EXPECT_EQ(f.delegate.log.calls, std::vector<std::string>{"closeSysStat"});
}

}  // namespace
