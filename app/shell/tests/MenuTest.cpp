/*
 * Drives the menu bar of a launched delegate as a trader would, by triggering items or pressing
 * keys, and checks what comes of it. MenuFixture opens the main window and empties paneLog, so
 * what a test finds there comes from its own steps. The free helpers look menu items up by their
 * shown text, key hint included, and turn menus into string lists that can be compared whole. From
 * a choice the path runs through the delegate to the main view and its panes, whose calls paneLog
 * records as text. Trade tests first set the hub's login flag and then call afterLogin(), which
 * brings in the session's menu and pane.
 */
#include "DelegateFixture.h"

#include "records/ClientInfo.h"
#include "ui/Alert.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <vector>

using namespace etrade;
using namespace shell_test;

namespace {

// A menu bar title without the letter that opens it with Alt ("交易(&J)" is "交易").
QString withoutMnemonic(const QString& text) {
    // Anchored at the end, so just a closing "(&X)" is cut: "帮助(&H)" becomes "帮助", while "自选股\tF6"
    // keeps its key hint.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&[A-Z]\\)$"));
    // QString::remove changes the string it is called on, hence the copy of the const argument.
    return QString(text).remove(mnemonic);
}

// A separator is written as "-", so a comparison with an expected list also checks where the
// separators stand.
QStringList titles(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : withoutMnemonic(a->text()));
    return out;
}

// Title is given without its Alt letter. Returns null when no title of the bar matches.
QMenu* topMenu(qorMacAppDelegate& d, const QString& title) {
    for (QAction* a : d.qorwindow->menuBar()->actions())
        if (withoutMnemonic(a->text()) == title) return a->menu();
    return nullptr;
}

// Depth-first search by exact text, so the key hint belongs to the title asked for: "科创板\t13" is
// found, "科创板" is not. An entry's own text is compared before its submenu is entered. A null menu
// gives null, which lets anywhere() pass on a bar title that has no menu.
QAction* item(QMenu* menu, const QString& title) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == title) return a;
        if (a->menu())
            if (QAction* inner = item(a->menu(), title)) return inner;
    }
    return nullptr;
}

// Searches the menus in bar order and returns the first match; the bar's own titles are not
// candidates. Null when nothing matches.
QAction* anywhere(qorMacAppDelegate& d, const QString& title) {
    for (QAction* top : d.qorwindow->menuBar()->actions())
        if (QAction* found = item(top->menu(), title)) return found;
    return nullptr;
}

// Opens the main window under a chosen broker. The broker number has to be in clientinfos before
// afterInit() runs, because the menu bar the tests read exists once that call returns; a negative
// number keeps the value launch() left there. The log is cleared last to drop the calls made while
// opening.
class MenuFixture : public DelegateFixture {
public:
    explicit MenuFixture(std::int16_t broker = -1) {
        launch();
        if (broker >= 0) hub().clientinfos->m_nQsbs = broker;
        delegate->afterInit();
        paneLog.clear();
    }
    // The ASSERT leaves this helper and not the calling test: a missing item is recorded as a
    // failure under its title, and the test goes on to its next line.
    void choose(const QString& title) {
        QAction* a = anywhere(*delegate, title);
        ASSERT_TRUE(a) << title.toStdString();
        a->trigger();
    }
    EUMainView& view() { return *delegate->mainView(); }
};

TEST(Menus, MenuBarPerBroker) {
    const QStringList common = {QStringLiteral("鸿屿证券"), QStringLiteral("功能"), QStringLiteral("报价"),
                                QStringLiteral("分析"), QStringLiteral("交易")};
    struct Case {
        std::int16_t broker;
        QStringList extra;
    };
    // The broker's own menu is expected last, after the five common ones. Broker 32 has an empty
    // list and so checks that nothing is added.
    for (const Case& c :
         {Case{22, {QStringLiteral("峻川恒达服务")}}, Case{16, {QStringLiteral("帮助")}}, Case{32, {}}}) {
        SCOPED_TRACE(c.broker);
        MenuFixture f(c.broker);
        EXPECT_EQ(titles(f.delegate->qorwindow->menuBar()->actions()), common + c.extra);
    }
}

// Each menu bar title carries a letter, drawn underlined, and Alt with it opens the menu.
TEST(Menus, AltWithEachTitlesLetterOpensItsMenu) {
    const struct {
        std::int16_t broker;
        const char* title;
        Qt::Key key;
    } cases[] = {
        {32, "鸿屿证券(&Y)", Qt::Key_Y}, {32, "功能(&G)", Qt::Key_G}, {32, "报价(&B)", Qt::Key_B},
        {32, "分析(&F)", Qt::Key_F},     {32, "交易(&J)", Qt::Key_J}, {22, "峻川恒达服务(&S)", Qt::Key_S},
        {16, "帮助(&H)", Qt::Key_H},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        MenuFixture f(c.broker);
        QMenuBar* bar = f.delegate->qorwindow->menuBar();
        QAction* top = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == QString::fromUtf8(c.title)) top = a;
        ASSERT_TRUE(top);
        // For "功能(&G)" mnemonic() yields Alt+G. A title without an ampersand letter would yield an
        // empty sequence and fail here.
        EXPECT_EQ(QKeySequence::mnemonic(top->text()), QKeySequence(Qt::AltModifier | c.key));
        f.delegate->qorwindow->show();
        QApplication::setActiveWindow(f.delegate->qorwindow.get());
        // Qt delivers shortcuts to the active window, so the key must not be sent before the
        // activation has arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.delegate->qorwindow.get()));
        // The key goes where a real press would go, to the widget with the focus, and to the
        // window itself when nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.delegate->qorwindow.get(), c.key,
                        Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return top->menu()->isVisible(); }, 1000));
        // An open popup takes the keyboard, so it is closed before the next case opens its own
        // window.
        top->menu()->close();
    }
}

TEST(Menus, SubmenusInOrder) {
    MenuFixture f;
    qorMacAppDelegate& d = *f.delegate;
    EXPECT_EQ(titles(topMenu(d, QStringLiteral("功能"))->actions()),
              (QStringList{"报价分析", "即时分析", "技术分析", "基本资料\tF10"}));
    EXPECT_EQ(titles(topMenu(d, QStringLiteral("报价"))->actions()),
              (QStringList{"自选股\tF6", "沪深分类", "栏目排名"}));
    // Fifteen lists, so 科创板 as the last one has position 14, the index
    // CheckMarksFollowTheQuoteList expects of coltButton.
    EXPECT_EQ(d.coltMenu->actions().size(), 15);
    EXPECT_EQ(d.coltMenu->actions().last()->text(), QStringLiteral("科创板\t13"));
    EXPECT_EQ(d.sortMenu->actions().size(), 10);
    QMenu* analysis = topMenu(d, QStringLiteral("分析"));
    EXPECT_EQ(titles(analysis->actions()), (QStringList{"大盘走势", "分时走势图", "分析图"}));
    // 大盘走势 is the first entry and holds the index charts as a submenu; its two separators set the
    // 上证 group, the 深证 group and the remaining indices apart.
    EXPECT_EQ(titles(analysis->actions()[0]->menu()->actions()),
              (QStringList{"上证180走势", "上证综指走势\tF3", "上证A股走势", "上证B股走势", "-", "深证100走势",
                           "深证成份走势\tF4", "深证A股走势", "深证B股走势", "-", "创业板指数", "中小企业指数",
                           "沪深300指数"}));
}

// A key hint follows a single tab, so that the menu draws it in its column of hints, lined up
// with the others; spaces or a second tab would set it apart, out of line.
TEST(Menus, KeyHintsSitInTheColumnOfHints) {
    MenuFixture f;
    // The login comes first because 显示/隐藏, one of the hints counted below, is in the trade menu
    // during a session.
    f.hub().tradeLoginFlag = true;
    f.delegate->dealTradeMenu();
    std::vector<QMenu*> menus;
    for (QAction* top : f.delegate->qorwindow->menuBar()->actions())
        if (top->menu()) menus.push_back(top->menu());
    int hints = 0;
    // The list grows while it is walked, as submenus are appended on the way. An index stays valid
    // when push_back moves the storage; an iterator or a range-for would not.
    for (std::size_t i = 0; i < menus.size(); ++i) {
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            const QString text = a->text();
            SCOPED_TRACE(text.toStdString());
            // No tab gives one part and a single tab gives two. "a\t\tb" gives three and fails the
            // next check.
            const QStringList parts = text.split(QLatin1Char('\t'));
            ASSERT_LE(parts.size(), 2);
            EXPECT_EQ(parts[0], parts[0].trimmed());
            EXPECT_FALSE(parts[0].contains(QStringLiteral("  "))) << "a hint set apart by spaces";
            if (parts.size() < 2) continue;
            ++hints;
            EXPECT_FALSE(parts[1].isEmpty());
            EXPECT_EQ(parts[1], parts[1].trimmed());
        }
    }
    // 基本资料, 自选股, twelve lists of 沪深分类, the two index charts, 显示/隐藏.
    EXPECT_EQ(hints, 17);
}

TEST(Menus, ServiceMenuFromTheDictionary) {
    MenuFixture f(22);
    QMenu* service = topMenu(*f.delegate, QStringLiteral("峻川恒达服务"));
    ASSERT_TRUE(service);
    EXPECT_EQ(titles(service->actions()), (QStringList{"服务首页", "业务办理", "-", "投资者教育"}));
    f.choose(QStringLiteral("业务办理"));
    EXPECT_TRUE(f.paneLog.has("web.showWeb http://127.0.0.1/service/business.html"));
    EXPECT_EQ(f.view().currFunc, 6007);
    // Four entries with the separator take positions 0 to 3, so 4 is one past the end and -1 is
    // before the start. Both must be ignored, and the emptied log shows it.
    f.paneLog.clear();
    f.delegate->serviceClick(4);
    f.delegate->serviceClick(-1);
    EXPECT_TRUE(f.paneLog.calls.empty());
}

TEST(Menus, TagsReachTheDispatcher) {
    struct Case {
        const char* title;
        std::int32_t currFunc;
        std::vector<std::string> calls;
    };
    // The calls are compared as whole lists, so an extra call fails as well as a missing one. For
    // the grid, choosing a list fills the first number and leaves -1 in the second; choosing a
    // ranking does the reverse, as with "-1 14" for 涨幅排名. The two spaces in "zst.getHqData  0 1"
    // enclose an empty stock code.
    const std::vector<Case> cases = {
        {"报价分析", 6004, {"grid.getTheData -1 -1"}},
        {"自选股\tF6", 6004, {"grid.getTheData 100 -1"}},
        {"上证A股\t1", 6004, {"grid.getTheData 0 -1"}},
        {"沪深基金", 6004, {"grid.getTheData 9 -1"}},
        {"科创板\t13", 6004, {"grid.getTheData 8 -1"}},
        {"涨幅排名", 6004, {"grid.getTheData -1 14"}},
        {"市盈率排名", 6004, {"grid.getTheData -1 17"}},
        {"即时分析", 6001, {"zst.setSwitchInfo 1", "zst.getHqData  0 1"}},
        {"分析图", 6001, {"zst.setSwitchInfo 2", "zst.getHqData  0 1"}},
        {"上证综指走势\tF3", 6001, {"zst.setSwitchInfo 1", "zst.getHqData 999999 1 1"}},
        {"深证100走势", 6001, {"zst.setSwitchInfo 1", "zst.getHqData 399004 0 1"}},
        {"沪深300指数", 6001, {"zst.setSwitchInfo 1", "zst.getHqData 399300 0 1"}},
        {"基本资料\tF10", 6006, {"f10.getF10Data  0 1"}},
    };
    MenuFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Every case starts on the quote list with no stock selected, as the window opens.
        f.view().getHQProcess("", 1, 6004, -1, -1);
        // One fixture serves all the cases, so the code and setcode a previous case may have left
        // are reset by hand; otherwise 即时分析 could log them in place of the empty code and 0.
        f.view().euGrid->gpcode.clear();
        f.view().euGrid->setcode = 0;
        // Cleared after the reset, so that what getHQProcess logged does not count towards the
        // case.
        f.paneLog.clear();
        f.choose(QString::fromUtf8(c.title));
        EXPECT_EQ(f.view().currFunc, c.currFunc);
        EXPECT_EQ(f.paneLog.calls, c.calls);
    }
}

TEST(Menus, FurtherTagsWithoutMenuItems) {
    MenuFixture f;
    f.delegate->menuClick(7106);
    EXPECT_TRUE(f.paneLog.has("web.showWeb http://127.0.0.1/talvek/zhuanyeban/mac/index.html"));
    f.delegate->menuClick(7107);
    EXPECT_TRUE(f.paneLog.has("web.showWeb http://127.0.0.1/public/common/html/mzsm.html"));
    f.delegate->menuClick(7110);
    EXPECT_TRUE(f.paneLog.has("web.showWeb https://127.0.0.1/qorywblpage/qorhome.html"));
    f.delegate->menuClick(7007);
    // This tag's address is looked for in opened and not among the web pane's calls. The whole
    // vector is compared, so exactly one address may have been opened.
    EXPECT_EQ(f.opened, std::vector<std::string>{"https://127.0.0.1/zezuv/jy/otc_new/otc_index.html"});
    f.paneLog.clear();
    // Tags that stand for no command are dropped without a call to a pane.
    f.delegate->menuClick(7999);
    f.delegate->menuClick(0);
    EXPECT_TRUE(f.paneLog.calls.empty());
    f.delegate->menuClick(7005);  // no trade login: the login window
    EXPECT_TRUE(f.delegate->loginWin->isVisible());
}

TEST(Menus, CheckMarksFollowTheQuoteList) {
    MenuFixture f;
    qorMacAppDelegate& d = *f.delegate;
    // Returns the texts of the marked entries, so equality with a one-element list also proves
    // that the previous mark was taken away.
    auto checked = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->isChecked()) out << a->text();
        return out;
    };
    f.choose(QStringLiteral("科创板\t13"));
    // The index is the position in the menu, not the list number sent to the grid: 科创板 is at 14
    // but asks for list 8, and 沪深基金 is at 8 but asks for list 9.
    EXPECT_EQ(d.coltButton.indexOfSelectedItem(), 14);
    EXPECT_EQ(checked(d.coltMenu), QStringList{QStringLiteral("科创板\t13")});
    f.choose(QStringLiteral("沪深基金"));
    EXPECT_EQ(d.coltButton.indexOfSelectedItem(), 8);
    EXPECT_EQ(checked(d.coltMenu), QStringList{QStringLiteral("沪深基金")});
    f.choose(QStringLiteral("自选股\tF6"));  // the watch list has no item: the mark stays
    EXPECT_EQ(checked(d.coltMenu), QStringList{QStringLiteral("沪深基金")});
    f.choose(QStringLiteral("换手率排名"));
    EXPECT_EQ(checked(d.sortMenu), QStringList{QStringLiteral("换手率排名")});
    // Rankings and lists keep separate marks: choosing a ranking leaves the list's mark where it
    // was.
    EXPECT_EQ(checked(d.coltMenu), QStringList{QStringLiteral("沪深基金")});
}

TEST(Menus, AMenuChoiceDroppedByTheDispatcherDoesNotMoveTheMark) {
    MenuFixture f;
    qorMacAppDelegate& d = *f.delegate;
    const int before = d.coltButton.indexOfSelectedItem();
    // With this flag set the dispatcher drops the choice. Triggering a checkable QAction changes
    // its mark before the handler runs, so the delegate has to put the mark back on the old entry.
    f.hub().initStockChainFlag = true;
    f.choose(QStringLiteral("深证A股\t3"));
    EXPECT_EQ(d.coltButton.indexOfSelectedItem(), before);
    // Counting the marks catches both a second mark left on the dropped entry and a menu left with
    // none.
    int marks = 0;
    for (QAction* a : d.coltMenu->actions()) marks += a->isChecked() ? 1 : 0;
    EXPECT_EQ(marks, 1);
    EXPECT_TRUE(d.coltMenu->actions()[before]->isChecked());
}

TEST(Menus, TradeMenuFollowsTheLogin) {
    MenuFixture f;
    qorMacAppDelegate& d = *f.delegate;
    EXPECT_EQ(titles(d.tradeMenu()->actions()), QStringList{QStringLiteral("交易登录\tF2")});
    f.hub().tradeLoginFlag = true;
    d.afterLogin();
    EXPECT_EQ(titles(d.tradeMenu()->actions()),
              (QStringList{"显示/隐藏\tF2", "交易锁定", "切换用户", "退出交易", "-", "买入", "卖出", "撤单", "当日委托",
                           "当日成交", "资金股份", "银证转账", "功能列表"}));
    ASSERT_TRUE(f.view().tradeView);
    EXPECT_TRUE(f.view().tradeShowFlag);

    // The pane is shown right after login, so the first use of this toggle hides it.
    f.choose(QStringLiteral("显示/隐藏\tF2"));
    EXPECT_FALSE(f.view().tradeShowFlag);
    f.choose(QStringLiteral("交易锁定"));
    EXPECT_TRUE(f.hub().clientinfos->m_blocking);
    EXPECT_TRUE(f.paneLog.has("trade.showlockscreen"));
    // Unlocked by hand, so that the logout below is tested outside the lock.
    f.hub().clientinfos->m_blocking = false;

    {
        platform::ui::ScriptedAlertSink alerts;
        // The scripted answer stands for pressing 取消. The sink lives in its own block, so it is
        // gone before the next one is set up.
        alerts.script(platform::ui::AlertAnswer::Cancel);
        f.choose(QStringLiteral("退出交易"));
        ASSERT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(alerts.shown()[0].text, QStringLiteral("你确定要退出交易系统吗？"));
        EXPECT_TRUE(alerts.shown()[0].withCancel);
        EXPECT_TRUE(f.hub().tradeLoginFlag);  // "取消" keeps the session
    }
    {
        // Nothing is scripted here, and the sink's own answer lets the logout through.
        platform::ui::ScriptedAlertSink alerts;
        f.choose(QStringLiteral("退出交易"));
        EXPECT_FALSE(f.hub().tradeLoginFlag);
        // The flag is 0 when trading is left and the program goes on; closing the main window
        // while logged in logs 1 instead.
        EXPECT_TRUE(f.paneLog.has("logoutTrade bexitsysflag=0"));
    }
    EXPECT_EQ(titles(d.tradeMenu()->actions()), QStringList{QStringLiteral("交易登录\tF2")});
    EXPECT_FALSE(f.view().tradeView);
    // The show/hide command after the session ended does nothing.
    d.menuClick(7104);
    EXPECT_FALSE(f.view().tradeView);
}

// The trading pane's pages in the trade menu, each with its keys drawn beside it: the keys
// alone, pressed anywhere in the main window with the pane hidden, show the pane and run the
// tree's function of that name (or give the tree the keys); 交易锁定 has keys of its own.
TEST(Menus, TheTradingPagesAreInTheTradeMenuWithTheirKeys) {
    MenuFixture f;
    qorMacAppDelegate& d = *f.delegate;
    f.hub().tradeLoginFlag = true;
    d.afterLogin();
    // The shortcuts are tested with real key events, which need a shown and active window.
    d.qorwindow->show();
    QApplication::setActiveWindow(d.qorwindow.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.qorwindow.get()));
    const struct {
        const char* title;
        Qt::Key key;
        const char* keys;
        const char* call;
    } cases[] = {
        {"买入", Qt::Key_1, "Ctrl+1", "trade.openFunction 买入"},
        {"卖出", Qt::Key_2, "Ctrl+2", "trade.openFunction 卖出"},
        {"撤单", Qt::Key_3, "Ctrl+3", "trade.openFunction 撤单"},
        {"当日委托", Qt::Key_4, "Ctrl+4", "trade.openFunction 当日委托"},
        {"当日成交", Qt::Key_5, "Ctrl+5", "trade.openFunction 当日成交"},
        {"资金股份", Qt::Key_6, "Ctrl+6", "trade.openFunction 资金股份"},
        {"银证转账", Qt::Key_7, "Ctrl+7", "trade.openFunction 银证转账"},
        {"功能列表", Qt::Key_0, "Ctrl+0", "trade.focusFunctions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QAction* entry = item(d.tradeMenu(), QString::fromUtf8(c.title));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->shortcut(), QKeySequence(QString::fromLatin1(c.keys)));
        // The flag holds the wanted state and dealTradeViewShow() applies it, so the flag is set
        // first. Starting hidden makes the later check of tradeShowFlag prove that the keys
        // brought the pane back.
        f.view().tradeShowFlag = false;
        f.view().dealTradeViewShow();
        f.paneLog.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d.qorwindow.get(), c.key,
                        Qt::ControlModifier);
        EXPECT_TRUE(f.paneLog.has(c.call));
        EXPECT_TRUE(f.view().tradeShowFlag);
        EXPECT_FALSE(f.view().keyShowFlag);  // the digit went to no search
    }
    QAction* lock = item(d.tradeMenu(), QStringLiteral("交易锁定"));
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    f.paneLog.clear();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d.qorwindow.get(), Qt::Key_L,
                    Qt::ControlModifier);
    // The shortcut has the same two effects as the menu entry: the blocking flag is set and the
    // pane is told to show its lock panel.
    EXPECT_TRUE(f.hub().clientinfos->m_blocking);
    EXPECT_TRUE(f.paneLog.has("trade.showlockscreen"));
    // Locked, a page's keys show the pane with its lock panel and open nothing.
    f.paneLog.clear();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d.qorwindow.get(), Qt::Key_1,
                    Qt::ControlModifier);
    EXPECT_FALSE(f.paneLog.has("trade.openFunction 买入"));
    f.hub().clientinfos->m_blocking = false;

    // After leaving trading the entries and their keys are gone with the session.
    {
        platform::ui::ScriptedAlertSink alerts;
        f.choose(QStringLiteral("退出交易"));
    }
    // The search returns null once the session's entries are gone. The key press after it checks
    // that no shortcut outlived its entry.
    EXPECT_FALSE(item(d.tradeMenu(), QStringLiteral("买入")));
    f.paneLog.clear();
    QTest::keyClick(d.qorwindow.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_FALSE(f.paneLog.has("trade.openFunction 买入"));
}

// "退出交易" held open while the session ends (a refused relogin replaces the client state)
// and the trader logs in again: its 确定 leaves the new session as it is.
TEST(Menus, LeavingTradingConfirmedAfterItsSessionEndedLeavesTheNextSessionAlone) {
    MenuFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    // An alert sink that acts while the question is open: it puts a fresh ClientInfo in the hub,
    // keeps the login flag true and then answers Ok. The flag reads the same before and after, so
    // the replaced clientinfos is what tells the delegate that the session asked about has ended.
    struct NextLoginWhileOpen final : platform::ui::AlertSink {
        // The sink in force is remembered before this one takes its place, and the destructor puts
        // it back. As trader is declared after the fixture it is destroyed first, so the fixture
        // is not torn down with a dead sink installed.
        explicit NextLoginWhileOpen(MenuFixture& fixture) : f(fixture), previous(platform::ui::Alert::sink()) {
            platform::ui::Alert::setSink(this);
        }
        ~NextLoginWhileOpen() override { platform::ui::Alert::setSink(previous); }
        platform::ui::AlertAnswer answer(const QString&, const QString& text, bool) override {
            shown.push_back(text);
            f.hub().clientinfos = std::make_shared<ClientInfo>();
            f.hub().tradeLoginFlag = true;
            return platform::ui::AlertAnswer::Ok;
        }
        MenuFixture& f;
        platform::ui::AlertSink* previous;
        std::vector<QString> shown;
    } trader(f);
    f.choose(QStringLiteral("退出交易"));
    // Exactly one question: the outdated answer must not lead to a second box.
    ASSERT_EQ(trader.shown.size(), 1u);
    EXPECT_EQ(trader.shown[0], QStringLiteral("你确定要退出交易系统吗？"));
    EXPECT_TRUE(f.hub().tradeLoginFlag);
    EXPECT_FALSE(f.paneLog.has("logoutTrade bexitsysflag=0"));
}

TEST(Menus, SwitchUserLogsOutAndShowsTheLogin) {
    MenuFixture f;
    f.hub().tradeLoginFlag = true;
    f.delegate->afterLogin();
    f.choose(QStringLiteral("切换用户"));
    EXPECT_FALSE(f.hub().tradeLoginFlag);
    // Switching users is a logout with the program kept running, followed by the login window in a
    // modal session.
    EXPECT_TRUE(f.paneLog.has("logoutTrade bexitsysflag=0"));
    EXPECT_TRUE(f.delegate->loginWin->isVisible());
    EXPECT_TRUE(f.delegate->modalSession);
}

TEST(Menus, CommandsBeforeTheMainWindowDoNothing) {
    // The plain DelegateFixture is used because MenuFixture already calls afterInit(); here the
    // delegate is launched but has no main window yet.
    DelegateFixture f;
    f.launch();
    f.delegate->menuClick(7000);
    f.delegate->dealTradeMenu();
    f.delegate->dealSortSelect(3, 14);
    EXPECT_TRUE(f.paneLog.calls.empty());
    // -1 means nothing is selected: the early dealSortSelect() must not leave a choice behind.
    EXPECT_EQ(f.delegate->coltButton.indexOfSelectedItem(), -1);
}

}  // namespace
