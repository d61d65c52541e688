// Keys, clicks, the context menu, the watch-list commands and the column moves of the quote
// list.
#include "GridFixture.h"

#include "quoteviews/EUBottom.h"
#include "quoteviews/GridCellFormat.h"
#include "quoteviews/GridColumns.h"

#include "quote/RequestCodes.h"
#include "records/ClientInfo.h"
#include "records/localCache.h"
#include "testsupport/BlockedPath.h"
#include "testsupport/TempHome.h"

#include "foundation/FileIO.h"
#include "foundation/KeyedArchiver.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <vector>

#include <algorithm>
#include <fstream>
#include <functional>

namespace gridtest {

using ScriptedAlert = platform::ui::ScriptedAlertSink::Shown;

// Records the pages the grid asks for, then lets the main view show them.
class PageLog : public GridFixture {
protected:
    struct Page {
        std::string code;
        std::int32_t market, typeID;
    };
    void SetUp() override {
        GridFixture::SetUp();
        openList(-1, -1);
    }
    std::vector<QString> alertTexts() const {
        std::vector<QString> out;
        for (const auto& a : alerts.shown()) out.push_back(a.text);
        return out;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(grid, k, mods); }
    void wheel(QPoint angle, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* viewport = grid->tableView()->viewport();
        const QPointF at(10, 30);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
};

// The list is a Tab stop of the window: its frame shows when it has the keys.
TEST_F(PageLog, TheFrameShowsWhetherTheListHasTheKeys) {
    grid->show();
    QApplication::setActiveWindow(grid);
    const auto frame = [&] {
        const QImage picture = grid->grab().toImage();
        return std::vector<QColor>{picture.pixelColor(0, picture.height() / 2),
                                   picture.pixelColor(1, picture.height() / 2),
                                   picture.pixelColor(picture.width() / 2, picture.height() - 2)};
    };
    grid->clearFocus();
    const std::vector<QColor> without = frame();
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_NE(frame(), without);
    grid->clearFocus();
    EXPECT_EQ(frame(), without);
}

TEST_F(PageLog, ArrowsMoveTheSelectionAndWrap) {
    struct Step {
        Qt::Key key;
        std::int32_t selected;
    };
    const Step steps[] = {{Qt::Key_Up, 9}, {Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0}};
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(grid->selectIndex, s.selected);
        EXPECT_EQ(grid->gpcode, std::to_string(600000 + s.selected));
    }
    // Ctrl (the shortcut key) with the arrows pages instead.
    key(Qt::Key_Down, Qt::ControlModifier);
    answered(2);
    EXPECT_EQ(lastStart(), 10);
    key(Qt::Key_BracketLeft);
    answered(3);
    EXPECT_EQ(lastStart(), 0);
    key(Qt::Key_PageDown);
    answered(4);
    EXPECT_EQ(lastStart(), 10);
}

// Home goes to the first row of the first page, from any page and any row of the list.
TEST_F(PageLog, HomeGoesToTheFirstRowOfTheFirstPage) {
    struct Case {
        int pagesDown;
        int rowsDown;
    };
    for (const Case& c : {Case{1, 3}, Case{2, 0}, Case{0, 4}}) {
        SCOPED_TRACE(c.pagesDown);
        for (int i = 0; i < c.pagesDown; ++i) {
            const std::size_t before = server.requestCount();
            key(Qt::Key_PageDown);
            answered(before + 1);
        }
        ASSERT_EQ(lastStart(), 10 * c.pagesDown);
        for (int i = 0; i < c.rowsDown; ++i) key(Qt::Key_Down);
        const std::size_t before = server.requestCount();
        key(Qt::Key_Home);
        if (c.pagesDown > 0) {
            answered(before + 1);
            EXPECT_EQ(lastStart(), 0);
        } else {
            loop.runOnce(20ms);
            EXPECT_EQ(server.requestCount(), before);  // the first page already
        }
        EXPECT_EQ(grid->gridInfo.startxh, 0);
        EXPECT_EQ(grid->selectIndex, 0);
        EXPECT_EQ(grid->gpcode, "600000");
    }
}

TEST_F(PageLog, ReturnAndF10OpenTheSelectedRow) {
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(main->currFunc, 6001);
    EXPECT_EQ(main->gpcode, "600002");
    main->getHQProcess("", 1, 6004, -1, -1);
    answered(2);
    grid->singleClick(*grid->tableView(), 4);
    key(Qt::Key_F10);
    EXPECT_EQ(main->currFunc, 6006);
    EXPECT_EQ(main->euF10->gpcode, "600004");
}

TEST_F(PageLog, ClicksSelectAndDoubleClicksOpen) {
    grid->singleClick(*grid->tableView(), 3);
    EXPECT_EQ(grid->selectIndex, 3);
    EXPECT_EQ(grid->gpcode, "600003");
    grid->singleClick(*grid->tableView(), -1);
    EXPECT_EQ(grid->selectIndex, 3);
    grid->doubleClick(*grid->fixTableView(), 12);  // below the last row
    EXPECT_EQ(main->currFunc, 6004);
    grid->doubleClick(*grid->fixTableView(), 5);
    EXPECT_EQ(main->currFunc, 6001);
    EXPECT_EQ(main->gpcode, "600005");
}

TEST_F(PageLog, TheContextMenuActsOnTheRightClickedRow) {
    grid->singleClick(*grid->tableView(), 1);  // current stock 600001
    grid->tableView()->setClickedRow(4);
    grid->rightMenu(2);  // company data of the stock current before the right-click
    EXPECT_EQ(grid->selectIndex, 4);
    EXPECT_EQ(main->currFunc, 6006);
    EXPECT_EQ(main->euF10->gpcode, "600001");
    main->getHQProcess("", 1, 6004, -1, -1);
    answered(2);
    grid->tableView()->setClickedRow(-1);
    grid->fixTableView()->setClickedRow(6);
    grid->rightMenu(1);
    EXPECT_EQ(main->currFunc, 6001);
    EXPECT_EQ(main->gpcode, "600006");
}

TEST_F(PageLog, AddingTellsWhetherTheStockWasNewAndIsSaved) {
    grid->selectIndex = 2;
    key(Qt::Key_Z);  // plain Z is the keyboard search's
    EXPECT_TRUE(alerts.shown().empty());
    key(Qt::Key_Escape);  // closes the search again, so the grid has the keys
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(alertTexts(),
              (std::vector<QString>{QStringLiteral("股600002(600002)已成功加入自选股"),
                                    QStringLiteral("股600002(600002)已存在自选股中")}));
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_TRUE(alerts.shown()[0].information);  // a success
    EXPECT_FALSE(alerts.shown()[1].information);
    StockArray reread(folder.path());
    reread.readData();
    EXPECT_EQ(reread.stockCodeArray(), std::vector<std::string>{"1600002"});
    EXPECT_EQ(grid->cellColour(2, 2), GridCellFormat::watchList());
}

TEST_F(PageLog, RemovingAsksFirstAndReloadsThePage) {
    store->addStockCode("600000", 1);
    store->addStockCode("999999", 0);
    store->addStockCode("00700", 5);
    ASSERT_TRUE(store->saveData());
    openList(100, 0);
    ASSERT_EQ(grid->numberOfRows(), 2);
    alerts.script(platform::ui::AlertAnswer::Cancel);
    alerts.script(platform::ui::AlertAnswer::Cancel);
    key(Qt::Key_Delete);
    key(Qt::Key_Delete);
    EXPECT_EQ(store->nCount(), 3);
    const std::size_t before = server.requestCount();
    grid->selectIndex = 1;  // the code the server does not know
    key(Qt::Key_Backspace);
    answered(before + 1);
    EXPECT_EQ(alertTexts(),
              (std::vector<QString>{
                  QStringLiteral("是否删除自选股股600000(600000)"),
                  QStringLiteral("是否删除自选股股600000(600000)"),
                  QStringLiteral("是否删除自选股999999"),
                  QStringLiteral("自选股999999已成功删除"),
              }));
    StockArray reread(folder.path());
    reread.readData();
    EXPECT_EQ(reread.stockCodeArray(), (std::vector<std::string>{"1600000", "5#00700"}));
    EXPECT_EQ(lastRequest().body, EGetData::getCombHQReq("1600000", 1));
}

// The watch list put in another order by keys and by the menu: the chosen row moves one place,
// stays chosen, and the file keeps the order for the next start; a list other than the watch
// list has no such items and its rows do not move.
TEST_F(PageLog, AWatchListRowMovesUpAndDownAndTheFileKeepsTheOrder) {
    for (const char* code : {"600000", "600001", "600002", "600003"}) store->addStockCode(code, 1);
    store->addStockCode("00700", 5);
    ASSERT_TRUE(store->saveData());
    const auto shown = [&] {
        std::vector<std::string> codes;
        for (const SinHqInfo& r : grid->gridArray) codes.push_back(r.gpcode);
        return codes;
    };
    const auto stored = [&] {
        StockArray reread(folder.path());
        reread.readData();
        return reread.stockCodeArray();
    };
    const auto hasItem = [&](const QString& text) {
        const QList<QAction*> actions = grid->rightMenuForTest()->actions();
        return std::any_of(actions.begin(), actions.end(),
                           [&](const QAction* a) { return a->text().section(QLatin1Char('\t'), 0, 0) == text; });
    };
    EXPECT_FALSE(hasItem(QStringLiteral("上移")));
    EXPECT_FALSE(hasItem(QStringLiteral("下移")));
    grid->selectIndex = 1;
    const std::size_t market = server.requestCount();
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(grid->selectIndex, 1) << "a market's list keeps its order";
    EXPECT_EQ(server.requestCount(), market);

    openList(100, 0);
    ASSERT_EQ(shown(), (std::vector<std::string>{"600000", "600001", "600002", "600003"}));
    EXPECT_TRUE(hasItem(QStringLiteral("上移")));
    EXPECT_TRUE(hasItem(QStringLiteral("下移")));
    const auto menu = [&](int row, int tag) {
        grid->tableView()->setClickedRow(row);
        grid->rightMenu(tag);
    };
    struct Step {
        const char* how;
        std::function<void()> act;
        bool moves;
        std::int32_t chosen;
        std::vector<std::string> rows;
    };
    const Step steps[] = {
        {"Alt+Up on the third row",
         [&] {
             grid->selectIndex = 2;
             key(Qt::Key_Up, Qt::AltModifier);
         },
         true,
         1,
         {"600000", "600002", "600001", "600003"}},
        {"上移 on the second row", [&] { menu(1, 7); }, true, 0, {"600002", "600000", "600001", "600003"}},
        {"Alt+Up on the first row",
         [&] { key(Qt::Key_Up, Qt::AltModifier); },
         false,
         0,
         {"600002", "600000", "600001", "600003"}},
        {"Alt+Down on the first row",
         [&] { key(Qt::Key_Down, Qt::AltModifier); },
         true,
         1,
         {"600000", "600002", "600001", "600003"}},
        {"下移 on the last row", [&] { menu(3, 8); }, false, 3, {"600000", "600002", "600001", "600003"}},
        {"下移 on the third row", [&] { menu(2, 8); }, true, 3, {"600000", "600002", "600003", "600001"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.how);
        const std::size_t before = server.requestCount();
        step.act();
        if (step.moves) answered(before + 1);
        EXPECT_EQ(server.requestCount(), before + (step.moves ? 1 : 0));
        EXPECT_EQ(grid->selectIndex, step.chosen);
        EXPECT_EQ(shown(), step.rows);
        // The extension list's entry keeps its place in the file.
        std::vector<std::string> entries;
        for (const std::string& code : step.rows) entries.push_back("1" + code);
        entries.insert(entries.begin() + 4, "5#00700");
        EXPECT_EQ(stored(), entries);
    }
    EXPECT_TRUE(alerts.shown().empty());
}

// An entry the store cannot parse ("XYZ12") keeps its row between the others, shown as an
// unknown code and never asked for, and can be removed like any other.
TEST_F(PageLog, AnEntryThatDoesNotParseIsListedInItsPlaceAndCanBeRemoved) {
    platform::KeyedArchiver archive;
    archive.encodeTexts(StockArray::kRootKey, {"1600000", "XYZ12", "0999999"});
    std::error_code error;
    ASSERT_TRUE(platform::FileIO::writeAtomically(store->filePath(), *archive.finish(), error));
    store->readData();
    openList(100, 0);
    EXPECT_EQ(lastRequest().body, EGetData::getCombHQReq("16000000999999", 2));
    ASSERT_EQ(grid->numberOfRows(), 3);
    const char* codes[] = {"600000", "XYZ12", "999999"};
    for (int row = 0; row < 3; ++row) EXPECT_EQ(grid->cellText(row, 1), codes[row]) << row;
    EXPECT_EQ(grid->cellText(1, 2), "未知代码");
    EXPECT_EQ(grid->cellText(1, 0), "2");

    const std::size_t before = server.requestCount();
    grid->selectIndex = 1;
    key(Qt::Key_Delete);
    answered(before + 1);
    EXPECT_EQ(alertTexts(),
              (std::vector<QString>{QStringLiteral("是否删除自选股XYZ12"), QStringLiteral("自选股XYZ12已成功删除")}));
    StockArray reread(folder.path());
    reread.readData();
    EXPECT_EQ(reread.stockCodeArray(), (std::vector<std::string>{"1600000", "0999999"}));
}

// A page that holds only such entries asks for nothing and still lists them.
TEST_F(PageLog, APageOfEntriesThatDoNotParseListsThemWithoutAsking) {
    platform::KeyedArchiver archive;
    archive.encodeTexts(StockArray::kRootKey, {"XYZ12", "Q600000"});
    std::error_code error;
    ASSERT_TRUE(platform::FileIO::writeAtomically(store->filePath(), *archive.finish(), error));
    store->readData();
    openList(-1, -1);  // another list's rows first
    const std::size_t before = server.requestCount();
    main->getHQProcess("", 1, 6004, 100, 0);
    loop.runOnce(20ms);
    EXPECT_EQ(server.requestCount(), before);
    ASSERT_EQ(grid->numberOfRows(), 2);
    EXPECT_EQ(grid->cellText(0, 1), "XYZ12");
    EXPECT_EQ(grid->cellText(1, 1), "Q600000");
    EXPECT_EQ(grid->cellText(1, 2), "未知代码");
}

// What the list shows at the moment each alert comes up.
class ListAtAlert final : public platform::ui::AlertSink {
public:
    struct Seen {
        QString text;
        bool information;
        std::vector<std::string> codes;
    };
    explicit ListAtAlert(const EUGrid& grid) : grid_(grid), previous_(platform::ui::Alert::sink()) {
        platform::ui::Alert::setSink(this);
    }
    ~ListAtAlert() override { platform::ui::Alert::setSink(previous_); }
    platform::ui::AlertAnswer answer(const QString&, const QString& text, bool) override {
        record(text, false);
        return platform::ui::AlertAnswer::Ok;
    }
    void informed(const QString&, const QString& text) override { record(text, true); }
    std::vector<Seen> seen;

private:
    void record(const QString& text, bool information) {
        std::vector<std::string> codes;
        codes.reserve(static_cast<std::size_t>(grid_.numberOfRows()));
        for (int r = 0; r < grid_.numberOfRows(); ++r) codes.push_back(grid_.cellText(r, 1));
        seen.push_back({text, information, codes});
    }
    const EUGrid& grid_;
    platform::ui::AlertSink* previous_;
};

// The row is gone from the list before "已成功删除" comes up, with the information icon; the
// rows below it move up and the selection stays in the list.
TEST_F(PageLog, ARemovedRowLeavesTheListBeforeTheSuccessIsTold) {
    for (const char* code : {"600000", "600001", "600002"}) store->addStockCode(code, 1);
    ASSERT_TRUE(store->saveData());
    openList(100, 0);
    ASSERT_EQ(grid->numberOfRows(), 3);
    struct Case {
        int selected;
        std::vector<std::string> left;
        std::int32_t selectedAfter;
    };
    for (const Case& c : {Case{1, {"600000", "600002"}, 1}, Case{1, {"600000"}, 0}}) {
        grid->selectIndex = c.selected;
        const std::string code = grid->cellText(c.selected, 1);
        ListAtAlert sink(*grid);
        const std::size_t before = server.requestCount();
        key(Qt::Key_Delete);
        ASSERT_EQ(sink.seen.size(), 2u);
        EXPECT_FALSE(sink.seen[0].information);  // the question
        EXPECT_EQ(sink.seen[1].text, QStringLiteral("自选股股%1(%1)已成功删除").arg(QString::fromStdString(code)));
        EXPECT_TRUE(sink.seen[1].information);
        EXPECT_EQ(sink.seen[1].codes, c.left);
        EXPECT_EQ(grid->selectIndex, c.selectedAfter);
        answered(before + 1);
        std::vector<std::string> shown;
        shown.reserve(static_cast<std::size_t>(grid->numberOfRows()));
        for (int r = 0; r < grid->numberOfRows(); ++r) shown.push_back(grid->cellText(r, 1));
        EXPECT_EQ(shown, c.left);
    }
}

// A full disk or a read-only folder: the one message says the add holds for this run only,
// with no success after it; the name still shows in the watch-list colour.
TEST_F(PageLog, AddingWhenTheSaveFailsTellsThatAloneAndKeepsTheStockForTheRun) {
    const auto blocked = platform::test::BlockedPath::unwritableFolder(folder.path());
    SCOPED_TRACE(blocked.description());
    grid->selectIndex = 2;
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(alertTexts(), std::vector<QString>{QStringLiteral("自选股保存失败，本次修改在退出后将丢失")});
    EXPECT_EQ(grid->cellColour(2, 2), GridCellFormat::watchList());
    EXPECT_EQ(store->stockCodeArray(), std::vector<std::string>{"1600002"});
}

// The watch list's file as the main view finds it when it is made.
class WatchListAtStart : public PageLog {
protected:
    void SetUp() override {}  // each test lays the file out first, then starts
    void start() { PageLog::SetUp(); }
    std::filesystem::path file() const { return folder.path() / StockArray::kFileName; }
    void writeList(const std::vector<std::string>& entries) {
        StockArray list(folder.path());
        list.initWithTheArray(entries);
        ASSERT_TRUE(list.saveData());
    }
    std::vector<ScriptedAlert> notices() const {
        std::vector<ScriptedAlert> out;
        for (const auto& a : alerts.shown())
            if (a.notice) out.push_back(a);
        return out;
    }
};

TEST_F(WatchListAtStart, ADamagedFileIsToldOnceWithWhereItWasKept) {
    std::ofstream(file(), std::ios::binary) << "not an archive";
    start();
    QCoreApplication::processEvents();
    ASSERT_EQ(notices().size(), 1u);
    const QString kept = QString::fromStdString(file().string() + ".corrupt");
    EXPECT_EQ(notices()[0].text,
              QStringLiteral("自选股文件已损坏，无法读出，已另存为：\n%1\n自选股从空白开始。").arg(kept));
    EXPECT_TRUE(std::filesystem::exists(file().string() + ".corrupt"));
    main->GetZozNum2();  // reads again
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.shown().size(), 1u);
}

TEST_F(WatchListAtStart, AnUnreadableFileIsToldAndLeftAsItIs) {
    writeList({"1600001"});
    const auto blocked = platform::test::BlockedPath::unreadableFile(file());
    SCOPED_TRACE(blocked.description());
    start();
    QCoreApplication::processEvents();
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_TRUE(notices()[0].text.startsWith(QStringLiteral("自选股文件无法读取，已保持原样：\n")));
    EXPECT_TRUE(notices()[0].text.contains(QString::fromStdString(file().string())));

    grid->selectIndex = 2;
    key(Qt::Key_Z, Qt::ControlModifier);  // held for the run, not saved over the file
    main->GetZozNum2();
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[1].text, QStringLiteral("自选股保存失败，本次修改在退出后将丢失"));
    EXPECT_EQ(grid->cellColour(2, 2), GridCellFormat::watchList());
    EXPECT_EQ(main->GetZozNum(), 1);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{StockArray::kFileName});
}

TEST_F(PageLog, DeleteOutsideTheWatchListDoesNothing) {
    key(Qt::Key_Delete);
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(PageLog, WheelDownShowsTheNextPageAndWheelUpThePreviousOne) {
    // Angle deltas as the desktop reports them: negative is a turn towards the user (down).
    struct Turn {
        int angle;
        std::int32_t start;  // -1: no request
    };
    const Turn turns[] = {{60, -1}, {-60, -1}, {-120, 10}, {-120, 20}, {120, 10}, {120, 0}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.angle);
        const std::size_t before = server.requestCount();
        wheel(QPoint(0, t.angle));
        if (t.start < 0) {
            loop.runOnce(20ms);
            EXPECT_EQ(server.requestCount(), before);
        } else {
            answered(before + 1);
            EXPECT_EQ(lastStart(), t.start);
        }
    }
}

TEST_F(PageLog, ColumnsBeyondANarrowWindowAreReachedByKeysAndWheel) {
    // The fixture's page is 1024 points wide, narrower than the columns.
    const std::size_t before = server.requestCount();
    EuTableView* table = grid->tableView();
    const int last = table->model()->columnCount() - 2;  // 内盘/外盘 end; the blank one may stay out
    auto shown = [&](int column) {
        const int x = table->columnViewportPosition(column);
        return x >= 0 && x + table->columnWidth(column) <= table->viewport()->width();
    };
    ASSERT_FALSE(shown(last));
    for (int i = 0; i < 30 && !shown(last); ++i) key(Qt::Key_Right);
    EXPECT_TRUE(shown(last));
    for (int i = 0; i < 30; ++i) key(Qt::Key_Left);
    EXPECT_TRUE(shown(0));
    // The wheel reaches them as well: a tilt, or Shift with a turn towards the user.
    for (int i = 0; i < 30 && !shown(last); ++i) wheel(QPoint(-120, 0));
    EXPECT_TRUE(shown(last));
    for (int i = 0; i < 30 && !shown(0); ++i) wheel(QPoint(0, 120), Qt::ShiftModifier);
    EXPECT_TRUE(shown(0));
    // Sideways turns never page.
    EXPECT_EQ(server.requestCount(), before);
}

// However far the list is scrolled sideways, its first column shown starts whole at the edge
// the fixed columns meet: at the end too, and when a ranking brings its column into view.
TEST_F(PageLog, AListScrolledSidewaysShowsNoPartColumnAtTheFixedEdge) {
    EuTableView* table = grid->tableView();
    const int last = table->model()->columnCount() - 1;
    const struct {
        const char* name;
        std::function<void()> scroll;
    } cases[] = {
        {"one column", [&] { key(Qt::Key_Right); }},
        {"to the end",
         [&] {
             for (int i = 0; i < 40; ++i) key(Qt::Key_Right);
         }},
        {"by the wheel to the end",
         [&] {
             for (int i = 0; i < 40; ++i) wheel(QPoint(-120, 0));
         }},
        {"ranked by 总市值", [&] { openList(-1, 39); }},
        {"the last column shown", [&] { table->showColumnWhole(last); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->horizontalScrollBar()->setValue(0);
        c.scroll();
        QApplication::processEvents();
        ASSERT_GT(table->horizontalScrollBar()->value(), 0);
        const int first = table->columnAt(0);
        EXPECT_EQ(table->columnViewportPosition(first), 0);
        EXPECT_EQ(table->header()->sectionViewportPosition(first), 0);
    }
    // At the end the last column shows whole.
    EXPECT_LE(table->columnViewportPosition(last) + table->columnWidth(last), table->viewport()->width());
    EXPECT_GE(table->columnViewportPosition(last), 0);
}

TEST_F(PageLog, APageTheServerDoesNotAnswerKeepsTheRowsShown) {
    key(Qt::Key_Down);
    const std::string selected = grid->gpcode;
    dropPages = true;
    for (Qt::Key k : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp}) {
        const std::size_t before = server.requestCount();
        key(k);
        answered(before + 1);
        ASSERT_EQ(grid->gridArray.size(), 10u);
        EXPECT_EQ(grid->gridArray.front().gpcode, "600000");
        EXPECT_EQ(grid->gridInfo.startxh, 0);
        EXPECT_EQ(grid->gpcode, selected);
    }
    // Once the server answers again, paging goes on from the page shown.
    dropPages = false;
    const std::size_t before = server.requestCount();
    key(Qt::Key_PageDown);
    answered(before + 1);
    // The link made again also asks the server's clock, after the page.
    const auto all = server.requests();
    const auto page =
        std::find_if(all.rbegin(), all.rend(), [](const auto& q) { return q.funcCode() == hqfunc::kMarketList; });
    ASSERT_NE(page, all.rend());
    EXPECT_EQ(field<std::uint32_t>(page->body, 17), 10u);
    EXPECT_EQ(grid->gridArray.front().gpcode, "600010");
}

// The quote server stops answering (hung) or goes (its port closed) while another list is
// loading: the list asked for stays in view, empty, instead of the last list's old prices,
// and the status bar does not name the site as connected from the first failure on. A hung
// server that answers again is named again and the list fills.
class StatusLog : public PageLog, public ::testing::WithParamInterface<bool> {
protected:
    StatusLog() { realStatusBar = true; }
    QString tips() const { return dynamic_cast<EUBottom&>(*main->euBottom).tips(); }
};

TEST_P(StatusLog, AListWhoseServerStopsAnsweringShowsNoOtherListAndTheStatusSaysSo) {
    const bool gone = GetParam();
    const QString connected = QStringLiteral("行情主站_");
    settle();
    ASSERT_EQ(grid->grid_domain(), 6);
    ASSERT_FALSE(grid->gridArray.empty());
    ASSERT_TRUE(tips().startsWith(connected));
    if (gone)
        server.stop();
    else
        hung = true;
    main->getHQProcess("", 1, 6004, 14, -1);
    for (int second = 0; second < 30; ++second) {
        settle();
        SCOPED_TRACE(second);
        ASSERT_EQ(grid->grid_domain(), 14);
        EXPECT_TRUE(grid->gridArray.empty());
        if (comm->ntimeoutnum > 0) {
            EXPECT_FALSE(tips().startsWith(connected)) << tips().toStdString();
        }
        clock->advance(1s);
    }
    EXPECT_GT(comm->ntimeoutnum, 0);
    EXPECT_TRUE(tips() == QStringLiteral("正在尝试重新连接.....") || tips() == QStringLiteral("未连接到行情主站"))
        << tips().toStdString();
    EXPECT_TRUE(grid->domainButton(14)->isChecked());
    EXPECT_FALSE(grid->domainButton(6)->isChecked());
    if (gone) return;

    hung = false;
    for (int second = 0; second < 30 && !(tips().startsWith(connected) && !grid->gridArray.empty()); ++second) {
        settle();
        clock->advance(1s);
    }
    EXPECT_TRUE(tips().startsWith(connected)) << tips().toStdString();
    EXPECT_EQ(grid->grid_domain(), 14);
    EXPECT_FALSE(grid->gridArray.empty());
}

// The server stops answering (hung) or goes while a list is shown: its rows never blank at
// the tries that follow, their figures are drawn as old after the first failure, and the
// status bar tells the loss. A server that answers again makes them current.
TEST_P(StatusLog, TheListShownKeepsItsFiguresMarkedOldWhileTheServerIsAway) {
    const bool gone = GetParam();
    const QString connected = QStringLiteral("行情主站_");
    settle();
    ASSERT_FALSE(grid->gridArray.empty());
    ASSERT_FALSE(grid->showsOldFigures());
    const std::string first = grid->gridArray.front().gpcode;
    if (gone)
        server.stop();
    else
        hung = true;
    for (int second = 0; second < 40; ++second) {
        SCOPED_TRACE(second);
        settle();
        clock->advance(1s);
        settle();
        ASSERT_FALSE(grid->gridArray.empty());
        EXPECT_EQ(grid->gridArray.front().gpcode, first);
        if (comm->ntimeoutnum > 0) {
            EXPECT_TRUE(grid->showsOldFigures());
            EXPECT_FALSE(tips().startsWith(connected)) << tips().toStdString();
        }
    }
    EXPECT_GT(comm->ntimeoutnum, 0);
    EXPECT_TRUE(grid->showsOldFigures());
    EXPECT_EQ(grid->cellColour(0, 4), GridCellFormat::gray());
    EXPECT_FALSE(tips().startsWith(connected)) << tips().toStdString();
    if (gone) return;

    hung = false;
    for (int second = 0; second < 30 && grid->showsOldFigures(); ++second) {
        settle();
        clock->advance(1s);
    }
    EXPECT_FALSE(grid->showsOldFigures());
    EXPECT_TRUE(tips().startsWith(connected)) << tips().toStdString();
    EXPECT_FALSE(grid->gridArray.empty());
}

INSTANTIATE_TEST_SUITE_P(HungOrGone, StatusLog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Gone" : "Hung"; });

// Column moves of the main table carry the saved column settings along.
class ColumnMoves : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        hub->clientinfos->caches = localCache::initLoginInfo("hyzq");
        settings(24);
    }
    // `n` saved columns whose ids are their first positions.
    void settings(int n) {
        std::vector<GridCellInfo> columns(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) columns[static_cast<std::size_t>(i)].cellID = i;
        hub->clientinfos->gridCellCache->gridCellInfoArray = columns;
    }
    std::vector<std::int32_t> ids(const gridCellInfoForCache& c) const {
        std::vector<std::int32_t> out;
        for (const GridCellInfo& g : *c.gridCellInfoArray) out.push_back(g.cellID);
        return out;
    }
    std::vector<std::int32_t> held() const { return ids(*hub->clientinfos->gridCellCache); }
    std::vector<std::int32_t> saved() const {
        gridCellInfoForCache back;
        if (!localCache::initLoginInfo("hyzq")->loadGridcCellInfo(back)) return {};
        return ids(back);
    }
    static std::vector<std::int32_t> order(std::initializer_list<std::int32_t> head, int from, int n) {
        std::vector<std::int32_t> out(head);
        for (int i = from; i < n; ++i) out.push_back(i);
        return out;
    }
    platform::test::TempHome home;
};

TEST_F(ColumnMoves, OnlyTheMainTablesColumnsMove) {
    EXPECT_TRUE(grid->tableView()->header()->sectionsMovable());
    EXPECT_FALSE(grid->fixTableView()->header()->sectionsMovable());
}

TEST_F(ColumnMoves, TheSavedEntryMovesAsTheColumnDid) {
    QHeaderView* header = grid->tableView()->header();
    header->moveSection(0, 2);  // columns 3, 4, 5 of the settings
    EXPECT_EQ(held(), order({0, 1, 2, 4, 5, 3}, 6, 24));
    EXPECT_EQ(saved(), held());
    EXPECT_FALSE(grid->moveFlag);
    EXPECT_EQ(grid->oriColumnIndex, 3);
    EXPECT_EQ(grid->desColumnIndex, 5);
    header->moveSection(2, 0);  // and back
    EXPECT_EQ(held(), order({}, 0, 24));
    EXPECT_EQ(saved(), held());
    // The grid's own columns stay in catalogue order: the moved one still shows its title
    // and sorts by its own column.
    header->moveSection(0, 4);
    EXPECT_EQ(header->logicalIndex(4), 0);
    const std::size_t before = server.requestCount();
    header->sectionClicked(0);
    answered(before + 1);
    EXPECT_EQ(grid->lastColumn(), GridColumns::kFixedColumns);
}

// Settings that leave columns out, or none at all, are completed in catalogue order at a move,
// and the move is kept; one from or to outside the table changes nothing.
TEST_F(ColumnMoves, SettingsThatLeaveColumnsOutAreCompletedAtAMove) {
    const struct {
        const char* name;
        int columns;  // saved settings; -1: none at all
        int from, to;
        std::vector<std::int32_t> expected;  // empty: nothing changes
    } cases[] = {
        {"destination past the settings", 6, 1, 5, order({0, 1, 2, 3, 5, 6, 7, 8, 4}, 9, 24)},
        {"source past the settings", 6, 5, 0, order({0, 1, 2, 8, 3, 4, 5, 6, 7}, 9, 24)},
        {"no settings", -1, 0, 2, order({0, 1, 2, 4, 5, 3}, 6, 24)},
        {"source outside the table", 24, 21, 0, {}},
        {"destination outside the table", 24, 0, 21, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(hub->clientinfos->caches->gridcellparamcachefile());
        if (c.columns < 0)
            hub->clientinfos->gridCellCache->gridCellInfoArray.reset();
        else
            settings(c.columns);
        const auto before = hub->clientinfos->gridCellCache->gridCellInfoArray;
        EXPECT_TRUE(grid->tableViewShouldReorderColumn(c.from, c.to));
        grid->tableViewColumnDidMove();
        EXPECT_FALSE(grid->moveFlag);
        if (c.expected.empty()) {
            EXPECT_EQ(hub->clientinfos->gridCellCache->gridCellInfoArray, before);
            EXPECT_TRUE(saved().empty());
            continue;
        }
        EXPECT_EQ(held(), c.expected);
        EXPECT_EQ(saved(), c.expected);
    }
    // Without a cache the move is kept in memory only.
    settings(24);
    hub->clientinfos->caches.reset();
    grid->tableViewShouldReorderColumn(1, 0);
    grid->tableViewColumnDidMove();
    EXPECT_EQ(held(), order({0, 1, 2, 4, 3}, 5, 24));
}

// The configured settings list a few columns under ids of their own making; 涨跌 dragged before
// 涨幅 is saved as the order on screen, each entry naming its column, and a new start opens the
// list in that order.
TEST_F(ColumnMoves, ADraggedOrderIsSavedAndComesBackAtTheNextStart) {
    const struct {
        std::int32_t id;
        const char* name;
    } configured[] = {{1, "代码"}, {2, "名称"}, {3, "涨幅%"}, {4, "现价"}, {5, "涨跌"}, {6, "总量"}};
    std::vector<GridCellInfo> columns;
    for (const auto& c : configured) {
        GridCellInfo cell;
        cell.cellID = c.id;
        cell.cellName = c.name;
        columns.push_back(cell);
    }
    hub->clientinfos->gridCellCache->gridCellInfoArray = columns;
    const auto titles = [](const EUGrid& g, int n) {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(n));
        QHeaderView* header = g.tableView()->header();
        for (int visual = 0; visual < n; ++visual)
            out.emplace_back(GridColumns::column(header->logicalIndex(visual) + GridColumns::kFixedColumns).title);
        return out;
    };
    const std::vector<std::string> dragged{"涨跌", "涨幅", "现价", "买入价"};
    QHeaderView* header = grid->tableView()->header();
    ASSERT_EQ(titles(*grid, 4), (std::vector<std::string>{"涨幅", "现价", "涨跌", "买入价"}));
    header->moveSection(2, 0);
    EXPECT_EQ(titles(*grid, 4), dragged);
    EXPECT_EQ(saved(), order({0, 1, 2, 5, 3, 4}, 6, 24));
    gridCellInfoForCache back;
    ASSERT_TRUE(localCache::initLoginInfo("hyzq")->loadGridcCellInfo(back));
    EXPECT_EQ((*back.gridCellInfoArray)[3].cellName, "涨跌");
    EXPECT_EQ((*back.gridCellInfoArray)[4].cellName, "涨幅");

    // The next start: the settings as saved, a new list.
    hub->clientinfos->gridCellCache = std::make_shared<gridCellInfoForCache>(back);
    EUGrid again(hub.get(), QRectF(0, 0, kWidth, kHeight), nullptr);
    EXPECT_EQ(titles(again, 4), dragged);
    // It goes on from there: 涨幅 back to the front.
    again.tableView()->header()->moveSection(1, 0);
    EXPECT_EQ(titles(again, 3), (std::vector<std::string>{"涨幅", "涨跌", "现价"}));
    EXPECT_EQ(saved(), order({0, 1, 2, 3, 5, 4}, 6, 24));
}

// A header dragged by the mouse while the list is scrolled sideways: the column under the
// pointer moves to the place it is dropped on, and what is saved is the order on screen.
TEST_F(ColumnMoves, ADragWhileScrolledSidewaysMovesTheColumnUnderThePointer) {
    main->show();
    EuTableView* table = grid->tableView();
    QHeaderView* header = table->header();
    const struct {
        const char* name;
        int scrolled;  // columns scrolled out of sight on the left
        int from, to;  // places on screen, counted from the first column shown
    } cases[] = {
        {"rightwards", 3, 1, 3},
        {"leftwards", 3, 3, 0},
        {"not scrolled", 0, 1, 3},
        {"further", 6, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the catalogue order, saved so.
        for (int logical = 0; logical < header->count(); ++logical)
            if (header->visualIndex(logical) != logical) header->moveSection(header->visualIndex(logical), logical);
        settings(24);
        table->horizontalScrollBar()->setValue(0);
        table->scrollColumns(c.scrolled);
        QApplication::processEvents();
        const int first = header->visualIndexAt(0) + (header->sectionViewportPosition(header->logicalIndexAt(0)) < 0);
        ASSERT_EQ(first, c.scrolled);
        const auto centre = [&](int visual) {
            const int logical = header->logicalIndex(visual);
            return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                          header->height() / 2);
        };
        const int dragged = header->logicalIndex(first + c.from);
        const QPoint start = centre(first + c.from);
        // Dropped past the middle of the column it goes to, on the side away from where it came.
        const int quarter = header->sectionSize(header->logicalIndex(first + c.to)) / 4;
        const QPoint end = centre(first + c.to) + QPoint(c.to > c.from ? quarter : -quarter, 0);
        // The pointer rests on the column a moment after the drag began, as a hand's does.
        QCursor::setPos(header->viewport()->mapToGlobal(start));
        QApplication::processEvents();
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(header->viewport(), start + QPoint(c.to > c.from ? 12 : -12, 0));
        QTest::qWait(300);
        QTest::mouseMove(header->viewport(), end);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, end);
        EXPECT_EQ(header->visualIndex(dragged), first + c.to);
        std::vector<std::int32_t> screen = {0, 1, 2};
        for (int visual = 0; visual < header->count(); ++visual)
            screen.push_back(header->logicalIndex(visual) + GridColumns::kFixedColumns);
        EXPECT_EQ(held(), screen);
        EXPECT_EQ(saved(), screen);
    }
}

// A full disk or a read-only folder: the dragged order holds for this run, and one message
// says so, as for the watch list; a move that was saved says nothing.
TEST_F(ColumnMoves, AnOrderThatCannotBeSavedIsToldOnce) {
    QHeaderView* header = grid->tableView()->header();
    header->moveSection(0, 2);
    QApplication::processEvents();
    EXPECT_TRUE(alerts.shown().empty());
    const auto blocked = platform::test::BlockedPath::unwritableFolder(
        std::filesystem::path(hub->clientinfos->caches->gridcellparamcachefile()).parent_path());
    SCOPED_TRACE(blocked.description());
    header->moveSection(2, 0);
    QApplication::processEvents();
    EXPECT_EQ(held(), order({}, 0, 24));
    std::vector<QString> texts;
    for (const auto& a : alerts.shown()) texts.push_back(a.text);
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("列的顺序保存失败，本次修改在退出后将丢失")});
}

TEST_F(ColumnMoves, ASteppedMoveKeepsItsFirstSource) {
    // Reported step by step, a drag from 0 over 1 to 2 is one move from 0 to 2.
    grid->tableViewShouldReorderColumn(0, 1);
    EXPECT_TRUE(grid->moveFlag);
    grid->tableViewShouldReorderColumn(1, 2);
    grid->tableViewColumnDidMove();
    EXPECT_EQ(held(), order({0, 1, 2, 4, 5, 3}, 6, 24));
}

}  // namespace gridtest
