#include "shell/qorMacAppDelegate.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "shell/LeaveQuestion.h"

#include "ui/Alert.h"
#include "uikit/TradeSessionWatch.h"
#include "uikit/PageTypes.h"
#include "uikit/UiText.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <array>

namespace etrade {

namespace {

// An item of the quote menu's two submenus, in menu order: the list it shows and the
// column it sorts by (-1 keeps the grid's own). A key hint follows one tab, which puts it in
// the menu's column of hints, lined up with the others.
struct ListItem {
    const char* title;
    std::int32_t tag;
    std::int32_t category;
    std::int32_t ranking;
};

const std::array<ListItem, 15> kCategoryItems = {{
    {"上证A股\t1", 7011, 0, -1},
    {"上证B股\t2", 7012, 1, -1},
    {"深证A股\t3", 7013, 2, -1},
    {"深证B股\t4", 7014, 3, -1},
    {"上证债券\t5", 7015, 4, -1},
    {"深证债券\t6", 7016, 5, -1},
    {"沪深A股\t7", 7017, 6, -1},
    {"沪深B股\t8", 7018, 7, -1},
    {"沪深基金", 7026, 9, -1},
    {"所有股票", 7019, 10, -1},
    {"所有指数", 7020, 11, -1},
    {"中小企业\t9", 7021, 12, -1},
    {"沪深权证\t11", 7022, 13, -1},
    {"创业板\t12", 7023, 14, -1},
    {"科创板\t13", 7027, 8, -1},
}};

const std::array<ListItem, 10> kRankingItems = {{
    {"分类行情显示", 7078, -1, 0},
    {"涨幅排名", 7061, -1, 14},
    {"现价排名", 7062, -1, 6},
    {"成交量排名", 7065, -1, 9},
    {"换手率排名", 7067, -1, 36},
    {"成交金额排名", 7071, -1, 10},
    {"振幅排名", 7072, -1, 15},
    {"流通股本排名", 7073, -1, 37},
    {"总市值排名", 7074, -1, 39},
    {"市盈率排名", 7075, -1, 17},
}};

// The index charts of "大盘走势"; a null title is a separator.
struct IndexItem {
    const char* title;
    std::int32_t tag;
    const char* code;
    std::int32_t setcode;
};

const std::array<IndexItem, 13> kIndexItems = {{
    {"上证180走势", 7030, "000010", 1},
    {"上证综指走势\tF3", 7031, "999999", 1},
    {"上证A股走势", 7032, "999998", 1},
    {"上证B股走势", 7033, "999997", 1},
    {nullptr, 0, nullptr, 0},
    {"深证100走势", 7034, "399004", 0},
    {"深证成份走势\tF4", 7035, "399001", 0},
    {"深证A股走势", 7036, "399002", 0},
    {"深证B股走势", 7037, "399003", 0},
    {nullptr, 0, nullptr, 0},
    {"创业板指数", 7038, "399006", 0},
    {"中小企业指数", 7039, "399005", 0},
    {"沪深300指数", 7040, "399300", 0},
}};

// Commands that show a page of the current stock: tag, type id, first parameter.
struct PageItem {
    std::int32_t tag;
    std::int32_t typeID;
    std::int32_t one;
};

const std::array<PageItem, 4> kPageItems = {{
    {7000, pagetype::kQuoteList, -1},
    {7001, pagetype::kStockPage, 1},
    {7002, pagetype::kStockPage, 2},
    {7003, pagetype::kCompanyData, -1},
}};

// The trading pane's pages in the trade menu, each under the name of the function tree's item
// it runs, with the keys that reach it from anywhere in the main window; the last gives the
// keys to the tree itself, where every other function is one Return away.
struct TradePageItem {
    const char* title;
    std::int32_t tag;
    const char* keys;
};

constexpr std::int32_t kFunctionTreeTag = 7118;

const std::array<TradePageItem, 8> kTradePageItems = {{
    {"买入", 7111, "Ctrl+1"},
    {"卖出", 7112, "Ctrl+2"},
    {"撤单", 7113, "Ctrl+3"},
    {"当日委托", 7114, "Ctrl+4"},
    {"当日成交", 7115, "Ctrl+5"},
    {"资金股份", 7116, "Ctrl+6"},
    {"银证转账", 7117, "Ctrl+7"},
    {"功能列表", kFunctionTreeTag, "Ctrl+0"},
}};

constexpr const char* kLockKeys = "Ctrl+L";

constexpr std::int32_t kBrokerWithServiceMenu = 22;
constexpr std::int32_t kBrokerWithHelpMenu = 16;

// A menu bar title with the letter that opens it with Alt, drawn underlined after it: the
// titles have no letters of their own to mark.
QString withMnemonic(const QString& title, char letter) {
    return title + QStringLiteral("(&") + QLatin1Char(letter) + QLatin1Char(')');
}

}  // namespace

// ---- Building ----

QMenu* qorMacAppDelegate::insertTopMenu(QMenuBar& bar, const QString& title, int position) {
    auto* menu = new QMenu(title, &bar);
    const auto items = bar.actions();
    if (position < items.size())
        bar.insertMenu(items[position], menu);
    else
        bar.addMenu(menu);
    menu->menuAction()->setEnabled(true);
    return menu;
}

QAction* qorMacAppDelegate::addCommand(QMenu& menu, const QString& title, std::int32_t tag) {
    QAction* item = menu.addAction(title);
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, tag] { menuClick(tag); });
    return item;
}

void qorMacAppDelegate::buildApplicationMenu(QMenuBar& bar) {
    // The application's own menu stays in front of the menus built when the window opens.
    QMenu* app = bar.addMenu(withMnemonic(QStringLiteral("鸿屿证券"), 'Y'));
    connect(app->addAction(QStringLiteral("通讯设置…")), &QAction::triggered, this, [this] { sysConfig(); });
    connect(app->addAction(QStringLiteral("系统状态…")), &QAction::triggered, this, [this] { sysPara(); });
    app->addSeparator();
    addCommand(*app, QStringLiteral("全屏显示"), 7105);
    app->addSeparator();
    // Quitting from here closes the main window, as the program's quit would next: the window's
    // closing asks while a request's outcome is untold and ends the trade session, once. Asked
    // here first, the quit's closing of the window would ask the same again.
    connect(app->addAction(QStringLiteral("退出")), &QAction::triggered, this, [this] {
        if (qorwindow && qorwindow->isVisible())
            qorwindow->close();
        else if (leavingWithOwedConfirmed())
            closeApp();
    });
}

void qorMacAppDelegate::initFuncMenu() {
    QMenuBar& bar = *qorwindow->menuBar();

    QMenu* functions = insertTopMenu(bar, withMnemonic(QStringLiteral("功能"), 'G'), 1);
    addCommand(*functions, QStringLiteral("报价分析"), 7000);
    addCommand(*functions, QStringLiteral("即时分析"), 7001);
    addCommand(*functions, QStringLiteral("技术分析"), 7002);
    addCommand(*functions, QStringLiteral("基本资料\tF10"), 7003);

    QMenu* quotes = insertTopMenu(bar, withMnemonic(QStringLiteral("报价"), 'B'), 2);
    addCommand(*quotes, QStringLiteral("自选股\tF6"), 7010);
    coltMenu = quotes->addMenu(QStringLiteral("沪深分类"));
    for (const ListItem& item : kCategoryItems) addCommand(*coltMenu, uitext::fromUtf8(item.title), item.tag);
    sortMenu = quotes->addMenu(QStringLiteral("栏目排名"));
    for (const ListItem& item : kRankingItems) addCommand(*sortMenu, uitext::fromUtf8(item.title), item.tag);
    coltButton.setMenu(coltMenu);
    sortButton.setMenu(sortMenu);

    QMenu* analysis = insertTopMenu(bar, withMnemonic(QStringLiteral("分析"), 'F'), 3);
    QMenu* indexes = analysis->addMenu(QStringLiteral("大盘走势"));
    indexes->menuAction()->setData(0);
    for (const IndexItem& item : kIndexItems) {
        if (!item.title)
            indexes->addSeparator();
        else
            addCommand(*indexes, uitext::fromUtf8(item.title), item.tag);
    }
    addCommand(*analysis, QStringLiteral("分时走势图"), 7001);
    addCommand(*analysis, QStringLiteral("分析图"), 7002);

    tradeMenu_ = insertTopMenu(bar, withMnemonic(QStringLiteral("交易"), 'J'), 4);
    fillTradeMenu(*tradeMenu_);

    const std::int32_t broker = hub_.state->clientinfos ? hub_.state->clientinfos->m_nQsbs : 0;
    int position = 5;
    if (broker == kBrokerWithServiceMenu) {
        QMenu* service = insertTopMenu(bar, withMnemonic(QStringLiteral("峻川恒达服务"), 'S'), position++);
        for (std::size_t i = 0; i < serviceInfoArray.size(); ++i) {
            const platform::PlistValue* name = serviceInfoArray[i].find("Name");
            const std::string title = name ? name->toText() : std::string();
            if (title.empty()) {
                service->addSeparator();
                continue;
            }
            const auto tag = static_cast<std::int32_t>(i);
            connect(service->addAction(QString::fromStdString(title)), &QAction::triggered, this,
                    [this, tag] { serviceClick(tag); });
        }
    }
    if (broker == kBrokerWithHelpMenu) {
        QMenu* help = insertTopMenu(bar, withMnemonic(QStringLiteral("帮助"), 'H'), position);
        addCommand(*help, QStringLiteral("软件操作向导"), 7106);
    }
}

void qorMacAppDelegate::fillTradeMenu(QMenu& menu) {
    // The rebuild may run inside one of these items' own handlers: they go once it returned.
    for (QAction* old : menu.actions()) {
        menu.removeAction(old);
        old->deleteLater();
    }
    // F2 is the window's key wherever its keys are: a field of the trading pane keeps the keys
    // it does not type with to itself.
    if (hub_.state->tradeLoginFlag) {
        addCommand(menu, QStringLiteral("显示/隐藏\tF2"), 7104)->setShortcut(QKeySequence(Qt::Key_F2));
        addCommand(menu, QStringLiteral("交易锁定"), 7103)->setShortcut(QKeySequence(QString::fromLatin1(kLockKeys)));
        addCommand(menu, QStringLiteral("切换用户"), 7102);
        addCommand(menu, QStringLiteral("退出交易"), 7101);
        menu.addSeparator();
        for (const TradePageItem& item : kTradePageItems)
            addCommand(menu, uitext::fromUtf8(item.title), item.tag)
                ->setShortcut(QKeySequence(QString::fromLatin1(item.keys)));
    } else {
        addCommand(menu, QStringLiteral("交易登录\tF2"), 7100)->setShortcut(QKeySequence(Qt::Key_F2));
    }
}

void qorMacAppDelegate::dealTradeMenu() {
    if (tradeMenu_) fillTradeMenu(*tradeMenu_);
}

void qorMacAppDelegate::dealSortSelect(std::int32_t category, std::int32_t sortType) {
    for (std::size_t i = 0; i < kRankingItems.size(); ++i)
        if (kRankingItems[i].ranking == sortType) sortButton.selectItemAtIndex(static_cast<int>(i));
    for (std::size_t i = 0; i < kCategoryItems.size(); ++i)
        if (kCategoryItems[i].category == category) coltButton.selectItemAtIndex(static_cast<int>(i));
}

// ---- Commands ----

void qorMacAppDelegate::showPage(const std::string& code, std::int32_t setcode, std::int32_t typeID, std::int32_t one,
                                 std::int32_t two) {
    if (EUMainView* view = mainView()) view->getHQProcess(code, setcode, typeID, one, two);
}

void qorMacAppDelegate::showWebAddress(const std::string& address) {
    showPage(address, -1, pagetype::kWebPage, -1, -1);
}

void qorMacAppDelegate::menuClick(std::int32_t tag) {
    EUMainView* view = mainView();
    if (!view) return;  // the menus exist only with the main window
    for (const PageItem& item : kPageItems)
        if (item.tag == tag) return showPage("", -1, item.typeID, item.one, -1);
    if (tag == 7010) return showPage("", -1, pagetype::kQuoteList, pagetype::kWatchList, -1);
    for (const ListItem& item : kCategoryItems)
        if (item.tag == tag) return showPage("", -1, pagetype::kQuoteList, item.category, item.ranking);
    for (const ListItem& item : kRankingItems)
        if (item.tag == tag) return showPage("", -1, pagetype::kQuoteList, item.category, item.ranking);
    for (const IndexItem& item : kIndexItems)
        if (item.title && item.tag == tag) return showPage(item.code, item.setcode, pagetype::kStockPage, 1, -1);
    for (const TradePageItem& item : kTradePageItems) {
        if (item.tag != tag) continue;
        if (tag == kFunctionTreeTag)
            view->focusTradeFunctions();
        else
            view->openTradeFunction(item.title);
        return;
    }

    const std::string& host = options_.brokerWebHost;
    switch (tag) {
    case 7005:
    case 7104:
        if (view->hubState() && view->hubState()->tradeLoginFlag) {
            view->tradeShowFlag = !view->tradeShowFlag;
            view->dealTradeViewShow();
        } else if (tag == 7005) {
            showLogin();
        }
        break;
    case 7007: OnZxjr(); break;
    case 7100: showLogin(); break;
    case 7101: confirmLeaveTrading(); break;
    case 7102:
        if (!leavingWithOwedConfirmed()) break;
        view->closeButtonClick();
        showLogin();
        break;
    case 7103: view->lockButtonClick(); break;
    case 7105: myWindowsController->dealFullScreen(); break;
    case 7106: showWebAddress("http://" + host + "/talvek/zhuanyeban/mac/index.html"); break;
    case 7107: showWebAddress("http://" + host + "/public/common/html/mzsm.html"); break;
    case 7108: showWebAddress("http://" + host + "/public/common/html/ffffwz.html"); break;
    case 7109: showWebAddress("http://" + host + "/public/common/html/mmts.html"); break;
    case 7110: showWebAddress("https://" + host + "/qorywblpage/qorhome.html"); break;
    default: break;
    }
}

void qorMacAppDelegate::confirmLeaveTrading() {
    const std::string question = LeaveQuestion::of(hub_.state).text;
    const TradeSessionWatch session(qorwindow.get(), hub_.state);
    const auto answer =
        platform::ui::Alert::show(QStringLiteral("提示"), QString::fromStdString(question), true, qorwindow.get());
    // A session that ended while the box was open is left already; a new login since is not
    // this box's to end.
    if (answer != platform::ui::AlertAnswer::Ok || session.ended()) return;
    if (EUMainView* view = mainView()) view->closeButtonClick2();
}

bool qorMacAppDelegate::leavingWithOwedConfirmed() {
    const HubState* state = hub_.state;
    if (!state || !state->tradeLoginFlag) return true;
    const LeaveQuestion question = LeaveQuestion::of(state);
    if (!question.names) return true;
    return platform::ui::Alert::show(QStringLiteral("提示"), QString::fromStdString(question.text), true,
                                     qorwindow.get()) == platform::ui::AlertAnswer::Ok;
}

void qorMacAppDelegate::serviceClick(std::int32_t tag) {
    if (tag < 0 || static_cast<std::size_t>(tag) >= serviceInfoArray.size()) return;
    const platform::PlistValue* image = serviceInfoArray[static_cast<std::size_t>(tag)].find("Image");
    showWebAddress(image ? image->toText() : std::string());
}

void qorMacAppDelegate::OnZxjr() {
    if (options_.openUrl) options_.openUrl("https://" + options_.brokerWebHost + "/zezuv/jy/otc_new/otc_index.html");
}

}  // namespace etrade
