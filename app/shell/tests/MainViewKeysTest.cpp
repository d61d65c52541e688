// The main view's global keys (Qt key -> key code -> action), the keyboard search they
// feed, the next and previous stock, and the watch-list services.

#include "ShellTestSupport.h"

#include "shell/EUMainView.h"

#include "quote/EGetData.h"
#include "records/ClientInfo.h"
#include "ui/Alert.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace etrade;
using namespace shell_test;

namespace {

// Drives an EUMainView with synthetic key and mouse events and checks what reaches its panes, its
// show delegate and its full-screen control. KeysFixture builds the view over a hub with recording
// panes, opens the grid page and then empties the log, so the tests see only the calls their own
// events cause. The table test runs each KeyCase through a fresh fixture and compares the page,
// the two call logs and the search state. Tests of neighbouring stocks and of the watch list ask
// the fixture for in-memory parts, because they need data that can be set and read back.
class FullScreen : public MainWindowControl {
public:
    // A test may set this directly to start in full screen; dealFullScreen then flips it, so
    // entering and leaving take the same call.
    bool full = false;
    // Counts the calls apart from the state, since two flips leave full where it began.
    int toggles = 0;
    bool getFullScreenFlag() override { return full; }
    void dealFullScreen() override {
        ++toggles;
        full = !full;
    }
};

// Adds closeFastWT to the recorded delegate calls. They go to the delegate's own log, not the
// fixture's pane log, so a test compares the two separately. The override records and does nothing
// else: it leaves fastWTShowFlag as it was.
class KeysDelegate : public RecordingShowDelegate {
public:
    void closeFastWT() override { log.add("closeFastWT"); }
};

// A grid holding rows, for the next and previous stock.
class RowsGrid final : public GridPane {
public:
    using GridPane::GridPane;
    // Filled by the test after the fixture is built; the order here is the order in which next and
    // previous walk.
    std::vector<StockInfo> rows;
    // Does nothing, so a data request from the view cannot disturb the rows a test has set.
    void getTheData(std::int32_t, std::int32_t) override {}
    std::int32_t grid_domain() const override { return 0; }
    std::int32_t coltype() const override { return 0; }
    std::optional<StockInfo> nextInGridArray(const std::string& code, std::int32_t market) override {
        return neighbour(code, market, 1);
    }
    std::optional<StockInfo> preInGridArray(const std::string& code, std::int32_t market) override {
        return neighbour(code, market, -1);
    }

private:
    // Finds the row where both code and market match, then steps with wrap-around. Returns nullopt
    // when there is no such row, which is also the result for an empty grid, so the modulo below
    // never divides by zero.
    std::optional<StockInfo> neighbour(const std::string& code, std::int32_t market, int step) {
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const StockInfo& s) { return s.gpcode == code && s.setcode == market; });
        if (it == rows.end()) return std::nullopt;
        // The count is made signed so that a step of -1 from the first row stays ordinary
        // arithmetic.
        const auto n = static_cast<std::ptrdiff_t>(rows.size());
        // Adding n before the modulo keeps the index from going negative: with three rows, the
        // previous of row 0 is (0 - 1 + 3) % 3 = 2, and the next of row 2 is (2 + 1 + 3) % 3 = 0.
        // A single row is its own neighbour.
        return rows[static_cast<std::size_t>(((it - rows.begin()) + step + n) % n)];
    }
};

// The watch list's contract in memory; counts its saves.
class MemoryWatchList final : public WatchList {
public:
    std::vector<std::string> entries;
    // Goes up only in saveData; adding and deleting do not touch it, so it shows whether the
    // caller saved after a change.
    int saves = 0;
    void readData() override {}
    // Refuses a negative market and an entry already present, leaving the list unchanged in both
    // cases. Duplicates are judged on the combined text, so one code may be held under several
    // markets.
    bool addStockCode(const std::string& code, std::int32_t market) override {
        const std::string entry = entryText(market, code);
        if (market < 0 || std::find(entries.begin(), entries.end(), entry) != entries.end()) return false;
        entries.push_back(entry);
        return true;
    }
    // Takes the combined market and code text rather than the two parts, so the caller has to
    // build it just as addStockCode did or nothing is found.
    bool deleteObject(const std::string& entry) override {
        const auto it = std::find(entries.begin(), entries.end(), entry);
        if (it == entries.end()) return false;
        entries.erase(it);
        return true;
    }
    bool saveData() override {
        ++saves;
        return true;
    }
    bool stockInArray(std::int32_t market, const std::string& code) override {
        return std::find(entries.begin(), entries.end(), entryText(market, code)) != entries.end();
    }
    std::int32_t nCount() const override { return static_cast<std::int32_t>(entries.size()); }
};

// Sets just the two fields that identify a stock in these tests; the rest keep their defaults.
StockInfo stock(const std::string& code, std::int32_t market) {
    StockInfo s;
    s.gpcode = code;
    s.setcode = market;
    return s;
}

class KeysFixture {
public:
    // Sets up in a fixed order: the hub's client info exists before the view is built on the hub,
    // and both delegates are attached before the first page opens. With ownParts false, grid and
    // watch stay null, so tests that use them must pass true.
    explicit KeysFixture(bool ownParts = false) {
        app();
        hub.clientinfos = std::make_shared<ClientInfo>();
        hub.clientinfos->hqParams = std::make_shared<HqParamInfo>();
        hub.refreshTime = 5;
        MainViewPaneMakers parts = recordingParts(log, trade);
        if (ownParts) {
            // Keeps a plain pointer to the pane the view receives, so a test can fill its rows.
            // The fixture does not delete it.
            parts.grid = [this](EGetData* d, const QRectF& f, QWidget* p) -> GridPane* {
                grid = new RowsGrid(f, d, p);
                return grid;
            };
            // The pointer is taken before the unique_ptr is handed over; from then on the list
            // belongs to the receiver and watch only borrows it.
            parts.watchList = [this] {
                auto list = std::make_unique<MemoryWatchList>();
                watch = list.get();
                return list;
            };
        }
        view = std::make_unique<EUMainView>(&hub, QRectF(0, 0, 1024, 680), loop, parts);
        view->setShowDelegate(&delegate);
        view->setControllerDelegate(&screen);
        // Opens page 6004, the grid, which is where the tests start and where currFunc stays
        // unless a key changes the page.
        view->getHQProcess("", 1, 6004, 0, -1);
        // Drops the calls made while building the view and opening the page, which would otherwise
        // come first in the expected lists.
        log.clear();
    }

    // Hands the event straight to the view's key handler, so neither focus nor Qt's shortcut
    // handling has a say in whether it arrives.
    void press(Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        view->getKeyBoardEvent(&event);
    }
    // Sends one press per character. Qt's key values for digits and capital letters equal their
    // character codes, so '6' becomes Key_6 and 'a' becomes Key_A once upper-cased, while the text
    // sent keeps its original case.
    void type(const QString& text) {
        for (const QChar c : text) {
            const QString one(c);
            press(static_cast<Qt::Key>(one.toUpper().at(0).unicode()), one);
        }
    }
    std::string search() const { return view->euKey->searchText(); }

    // Member order matters: loop comes first because hub and view are constructed with it, and
    // view comes last so that it is destroyed first, while the hub, logs and delegates it was
    // given still exist.
    platform::MainLoop loop{std::make_shared<platform::FakeClock>()};
    EGetData hub{nullptr, nullptr, loop};
    PaneLog log;
    RecordingTradeState trade;
    KeysDelegate delegate;
    FullScreen screen;
    RowsGrid* grid = nullptr;
    MemoryWatchList* watch = nullptr;
    std::unique_ptr<EUMainView> view;
};

// One row of the key table. An empty search means more than no text: the row then also requires
// the search pane to be hidden and its flag cleared.
struct KeyCase {
    const char* name;
    // Brings the view into the starting state and may be null. The calls it causes are cleared
    // before keys runs.
    std::function<void(KeysFixture&)> before;
    // The presses under test. Unlike before, it is called without a check, so each row must supply
    // it.
    std::function<void(KeysFixture&)> keys;
    std::int32_t currFunc;
    std::vector<std::string> calls;  // pane calls, in order
    std::vector<std::string> delegateCalls = {};
    std::string search = {};
};

// Ctrl+L that reaches the main view (from the fast order window, whose modality keeps the menu's
// shortcut out of reach) locks trading instead of typing an L; the fast order window goes with
// the lock. With no confirmation open over it nothing was about to be sent: no word of it.
TEST(MainViewKeys, CtrlLLocksTradingAndClosesTheFastOrderWindowQuietly) {
    // The two rounds differ only in the window flag, so a close call in the second would mean that
    // the lock closes a window that is not open.
    for (const bool fastWindowOpen : {true, false}) {
        SCOPED_TRACE(fastWindowOpen ? "the fast order window open" : "no fast order window");
        platform::ui::ScriptedAlertSink alerts;
        KeysFixture f;
        f.hub.tradeLoginFlag = true;
        f.view->fastWTShowFlag = fastWindowOpen;
        // Control with L produces character 12, not the letter, so the text is given as a real
        // keyboard would send it.
        f.press(Qt::Key_L, QString(QChar(12)), Qt::ControlModifier);
        EXPECT_TRUE(f.hub.clientinfos->m_blocking);
        EXPECT_EQ(f.search(), "");
        EXPECT_EQ(f.delegate.log.has("closeFastWT"), fastWindowOpen);
        EXPECT_TRUE(alerts.shown().empty());
    }
}

// A box the trader is asked in, during which something else happens (the lock's key).
class LockWhileAsked final : public platform::ui::AlertSink {
public:
    // The current sink is saved in the initializer list, before the body installs this one; the
    // destructor puts it back.
    explicit LockWhileAsked(std::function<void()> meanwhile)
        : previous_(platform::ui::Alert::sink()), meanwhile_(std::move(meanwhile)) {
        platform::ui::Alert::setSink(this);
    }
    ~LockWhileAsked() override { platform::ui::Alert::setSink(previous_); }
    platform::ui::AlertAnswer answer(const QString&, const QString& text, bool) override {
        // The text is recorded before the action runs, so the confirmation stays ahead of a notice
        // raised during it.
        shown.push_back(text);
        // Exchanging the action for null before calling it makes it run once. An alert raised by
        // the action comes back into answer, finds nothing to run and is only recorded, so there
        // is no endless recursion.
        if (auto run = std::exchange(meanwhile_, nullptr)) run();
        return platform::ui::AlertAnswer::Ok;
    }
    std::vector<QString> shown;

private:
    platform::ui::AlertSink* previous_;
    std::function<void()> meanwhile_;
};

// The lock comes while the fast order window's confirmation is open: the window goes, taking
// its confirmation with it declined (nothing is sent, and the box's answer says nothing), so
// the lock's notice is the one word the trader gets of the order left unsent.
TEST(MainViewKeys, TheLockTellsOnceOfTheFastOrderWindowItClosedOverItsConfirmation) {
    KeysFixture f;
    f.hub.tradeLoginFlag = true;
    f.view->fastWTShowFlag = true;
    // Declared after the fixture, so it is destroyed first: the old sink is back before the view
    // its action refers to goes away.
    LockWhileAsked trader([&] { f.press(Qt::Key_L, QString(QChar(12)), Qt::ControlModifier); });
    platform::ui::Alert::show(QStringLiteral("交易确认"), QStringLiteral("请确认以下信息:"), true, f.view.get());
    EXPECT_TRUE(f.hub.clientinfos->m_blocking);
    EXPECT_TRUE(f.delegate.log.has("closeFastWT"));
    // Compares the whole list, so a second notice, or one ahead of the confirmation, fails the
    // test.
    EXPECT_EQ(trader.shown,
              (std::vector<QString>{QStringLiteral("请确认以下信息:"),
                                    QStringLiteral("交易已锁定,闪电下单窗口已关闭,其中的委托未发送。")}));
}

TEST(MainViewKeys, TableOfKeys) {
    const std::vector<KeyCase> cases = {
        {"digits open the search and search after each",
         nullptr,
         [](auto& f) { f.type("600"); },
         6004,
         {"key.searchTheStock 6", "key.searchTheStock 60", "key.searchTheStock 600"},
         {},
         "600"},
        {"a letter is upper case, with or without shift",
         nullptr,
         [](auto& f) {
             // The first letter arrives in lower case without shift and the second in upper case
             // with it; both must end up as capitals.
             f.press(Qt::Key_A, "a");
             f.press(Qt::Key_B, "B", Qt::ShiftModifier);
         },
         6004,
         {"key.searchTheStock A", "key.searchTheStock AB"},
         {},
         "AB"},
        {"keypad digits count, shift+8 does not",
         nullptr,
         [](auto& f) {
             f.press(Qt::Key_1, "1", Qt::KeypadModifier);
             // The key is a digit but its text is an asterisk. The search must stay at "1", with
             // no second search call.
             f.press(Qt::Key_8, "*", Qt::ShiftModifier);
         },
         6004,
         {"key.searchTheStock 1"},
         {},
         "1"},
        {"a seventh character is dropped",
         nullptr,
         [](auto& f) { f.type("6000001"); },
         6004,
         {"key.searchTheStock 6", "key.searchTheStock 60", "key.searchTheStock 600", "key.searchTheStock 6000",
          "key.searchTheStock 60000", "key.searchTheStock 600000"},
         {},
         "600000"},
        {"delete with one character hides the search",
         [](auto& f) { f.type("6"); },
         [](auto& f) { f.press(Qt::Key_Backspace); },
         6004,
         {"key.clearResults"}},
        {"delete shortens the text and searches again",
         [](auto& f) { f.type("60"); },
         [](auto& f) { f.press(Qt::Key_Backspace); },
         6004,
         {"key.searchTheStock 6"},
         {},
         "6"},
        {"delete without the search goes to the page",
         nullptr,
         [](auto& f) { f.press(Qt::Key_Backspace); },
         6004,
         {"grid.dealKeyBoardEvent " + std::to_string(Qt::Key_Backspace)}},
        {"ctrl+Z goes to the page",
         nullptr,
         [](auto& f) { f.press(Qt::Key_Z, "", Qt::ControlModifier); },
         6004,
         {"grid.dealKeyBoardEvent " + std::to_string(Qt::Key_Z)}},
        {"other keys go to the search pane when shown",
         [](auto& f) { f.type("6"); },
         [](auto& f) { f.press(Qt::Key_Down); },
         6004,
         {"key.dealKeyBoardEvent " + std::to_string(Qt::Key_Down)},
         {},
         "6"},
        {"esc hides the search",
         [](auto& f) { f.type("6"); },
         [](auto& f) { f.press(Qt::Key_Escape); },
         6004,
         {"key.clearResults"}},
        {"esc closes the fast order window before the search",
         [](auto& f) {
             // The search is opened first so that Esc has two things it could close; the text "6"
             // must survive.
             f.type("6");
             f.view->fastWTShowFlag = true;
         },
         [](auto& f) { f.press(Qt::Key_Escape); },
         6004,
         {},
         {"closeFastWT"},
         "6"},
        {"esc leaves full screen before anything",
         [](auto& f) {
             // Sets up all three things Esc can act on. The empty call lists show that neither the
             // window nor the search was touched; FullScreenAndTradingPaneToggles checks the flip
             // itself.
             f.type("6");
             f.view->fastWTShowFlag = true;
             f.screen.full = true;
         },
         [](auto& f) { f.press(Qt::Key_Escape); },
         6004,
         {},
         {},
         "6"},
        {"esc alone goes to the page",
         nullptr,
         [](auto& f) { f.press(Qt::Key_Escape); },
         6004,
         {"grid.dealKeyBoardEvent " + std::to_string(Qt::Key_Escape)}},
        {"F3 opens the Shanghai index and hands F3 to it",
         nullptr,
         [](auto& f) { f.press(Qt::Key_F3); },
         6001,
         {"zst.setSwitchInfo 1", "zst.getHqData 999999 1 1", "zst.dealKeyBoardEvent " + std::to_string(Qt::Key_F3)}},
        {"F4 opens the Shenzhen index",
         nullptr,
         [](auto& f) { f.press(Qt::Key_F4); },
         6001,
         {"zst.setSwitchInfo 1", "zst.getHqData 399001 0 1", "zst.dealKeyBoardEvent " + std::to_string(Qt::Key_F4)}},
        {"F10 opens the company data of the grid's stock",
         [](auto& f) {
             // F10 takes its stock from these two grid fields; the expected call carries 600000
             // and market 1 through to the company data pane.
             f.view->euGrid->gpcode = "600000";
             f.view->euGrid->setcode = 1;
         },
         [](auto& f) { f.press(Qt::Key_F10); },
         6006,
         {"f10.getF10Data 600000 1 1"}},
        {"F6 shows the watch list",
         nullptr,
         [](auto& f) { f.press(Qt::Key_F6); },
         6004,
         {"grid.getTheData 100 0"},
         {"dealSortSelect 100 0"}},
        {"F5 switches the grid's stock to its chart",
         [](auto& f) {
             // Unlike F3 and F4, the expected calls end with the chart's data request: F5 itself
             // is not passed on to the chart.
             f.view->euGrid->gpcode = "000001";
             f.view->euGrid->setcode = 0;
         },
         [](auto& f) { f.press(Qt::Key_F5); },
         6001,
         {"zst.setSwitchInfo 1", "zst.getHqData 000001 0 1"}},
        {"F2 without a login opens the login window",
         nullptr,
         [](auto& f) { f.press(Qt::Key_F2); },
         6004,
         {"grid.dealKeyBoardEvent " + std::to_string(Qt::Key_F2)},
         {"showLogin"}},
        {"a page change hides the search",
         [](auto& f) { f.type("6"); },
         [](auto& f) { f.press(Qt::Key_F4); },
         6001,
         {"key.clearResults", "zst.setSwitchInfo 1", "zst.getHqData 399001 0 1",
          "zst.dealKeyBoardEvent " + std::to_string(Qt::Key_F4)}},
        {"keys are dropped while the code lists reload",
         [](auto& f) { f.hub.initStockChainFlag = true; },
         [](auto& f) {
             // Tries a search character, a page key and Esc in turn, since each takes a different
             // path when the lists are not reloading.
             f.type("6");
             f.press(Qt::Key_F3);
             f.press(Qt::Key_Escape);
         },
         6004,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per row keeps an open search or changed page from leaking into the next.
        KeysFixture f;
        if (c.before) c.before(f);
        f.log.clear();
        f.delegate.log.clear();
        c.keys(f);
        EXPECT_EQ(f.view->currFunc, c.currFunc);
        EXPECT_EQ(f.log.calls, c.calls);
        EXPECT_EQ(f.delegate.log.calls, c.delegateCalls);
        EXPECT_EQ(f.search(), c.search);
        // The flag, the pane's visibility and the view's own copy of the text must all agree with
        // the search pane. isVisibleTo asks whether the pane would show if the view did, so the
        // view need not be on screen.
        EXPECT_EQ(f.view->keyShowFlag, !c.search.empty());
        EXPECT_EQ(f.view->euKey->isVisibleTo(f.view.get()), !c.search.empty());
        EXPECT_EQ(f.view->searchString, c.search);
    }
}

// A press beside the open search ends it; one on the search keeps it. The code typed after
// the first starts a search of its own, all its digits kept.
TEST(MainViewKeys, APressBesideTheSearchEndsItAndTheNextCodeStartsAnew) {
    KeysFixture f;
    const auto press = [](QWidget* on) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), on->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // Goes through Qt's normal delivery, so event filters see the press, unlike the keys,
        // which the fixture passes directly to the view.
        QCoreApplication::sendEvent(on, &event);
    };
    f.type("600");
    ASSERT_TRUE(f.view->keyShowFlag);
    press(f.view->euKey);
    EXPECT_TRUE(f.view->keyShowFlag);
    EXPECT_EQ(f.search(), "600");
    press(f.view->currView);
    EXPECT_FALSE(f.view->keyShowFlag);
    EXPECT_FALSE(f.view->euKey->isVisibleTo(f.view.get()));
    // Six digits fill the search. Had "600" been left behind, only three more would fit and the
    // text would read "600000" instead.
    f.type("000001");
    EXPECT_TRUE(f.view->keyShowFlag);
    EXPECT_EQ(f.search(), "000001");
    EXPECT_EQ(f.view->searchString, "000001");
}

TEST(MainViewKeys, FullScreenAndTradingPaneToggles) {
    KeysFixture f;
    f.press(Qt::Key_F7);
    EXPECT_TRUE(f.screen.full);
    f.press(Qt::Key_Escape);
    EXPECT_FALSE(f.screen.full);
    EXPECT_EQ(f.screen.toggles, 2);

    // Without this flag F2 asks for the login window, as a table row shows; with it F2 shows and
    // hides the trading pane.
    f.hub.tradeLoginFlag = true;
    f.press(Qt::Key_F2);
    EXPECT_TRUE(f.view->tradeShowFlag);
    // Stops the test here if there is no pane, because the next line dereferences it.
    ASSERT_FALSE(f.view->tradeView.isNull());
    EXPECT_TRUE(f.view->tradeView->isVisibleTo(f.view.get()));
    f.press(Qt::Key_F2);
    EXPECT_FALSE(f.view->tradeShowFlag);
    // The pane is still dereferenced after the second F2: it is hidden, not destroyed.
    EXPECT_FALSE(f.view->tradeView->isVisibleTo(f.view.get()));
    EXPECT_FALSE(f.delegate.log.has("showLogin"));
}

TEST(MainViewKeys, NextAndPreviousWrapInTheGridElseFollowTheCodeTables) {
    KeysFixture f(true);
    // 000001 in market 0 is both here and in the code table with different neighbours: 600519
    // follows it here, 000002 there. The case expecting 600519 thus proves that the grid is asked
    // first.
    f.grid->rows = {stock("600000", 1), stock("000001", 0), stock("600519", 1)};
    f.hub.szStockArray = {stock("000001", 0), stock("000002", 0), stock("000004", 0)};
    // The count is kept beside the array and set by hand, so it has to match the three entries
    // above.
    f.hub.szStockNum = 3;
    struct Case {
        const char* code;
        std::int32_t market;
        bool next;
        std::string expected;
    };
    const Case cases[] = {
        {"600519", 1, true, "600000 1"},  // the last row's next is the first
        {"600000", 1, false, "600519 1"},  // the first row's previous is the last
        {"000001", 0, true, "600519 1"},
        {"000001", 1, true, ""},  // same code in another market: not in the grid nor the tables
        {"000002", 0, true, "000004 0"},  // not in the grid: the code tables
        {"000002", 0, false, "000001 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.next ? " next" : " previous"));
        const StockInfo s =
            c.next ? f.view->getNextStockInfo(c.code, c.market) : f.view->getPreStockInfo(c.code, c.market);
        // A stock with an empty code stands for no neighbour found and is compared as an empty
        // string.
        EXPECT_EQ(s.gpcode.empty() ? "" : s.gpcode + " " + std::to_string(s.setcode), c.expected);
    }
}

TEST(MainViewWatchList, AddTwiceThenDeleteForEveryMarket) {
    for (std::int32_t market : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(market);
        KeysFixture f(true);
        EXPECT_EQ(f.view->addStock("600000", market), ZozAdd::Added);
        EXPECT_EQ(f.view->addStock("600000", market), ZozAdd::Refused);
        // The refused second add must not save again, so the count stays at one.
        EXPECT_EQ(f.watch->saves, 1);
        EXPECT_EQ(f.view->GetZozNum(), 1);
        EXPECT_TRUE(f.view->stockIsIn("600000", market));
        // Markets above 2 are set off from the code by a '#': market 2 gives "2600000" and market
        // 5 gives "5#600000".
        EXPECT_EQ(f.watch->entries.front(), std::to_string(market) + (market > 2 ? "#" : "") + "600000");
        EXPECT_TRUE(f.view->deleteStock("600000", market));
        EXPECT_FALSE(f.view->deleteStock("600000", market));
        // One save for the add and one for the delete that succeeded; the second delete finds
        // nothing and adds none.
        EXPECT_EQ(f.watch->saves, 2);
        EXPECT_EQ(f.view->GetZozNum(), 0);
    }
    KeysFixture f(true);
    // A negative market is refused even though the list is empty, and nothing is saved.
    EXPECT_EQ(f.view->addStock("600000", -1), ZozAdd::Refused);
    EXPECT_EQ(f.watch->saves, 0);
}

}  // namespace
