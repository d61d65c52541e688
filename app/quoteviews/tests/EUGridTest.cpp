// The quote list against the loopback quote server, through the real main view.
#include "GridFixture.h"
#include "MenuHints.h"

#include "quoteviews/EUZst.h"
#include "quoteviews/GridColumns.h"

#include "uitestsupport/PixelProbe.h"

#include <QTest>
#include <array>
#include <functional>
#include <string>

namespace gridtest {

namespace probe = platform::ui::test;

TEST_F(GridFixture, OpeningTheListSendsTheListRequestAndShowsTheAnswer) {
    openList(-1, -1);
    const auto r = lastRequest();
    EXPECT_EQ(r.winIndex, grid->windindex);
    EXPECT_EQ(r.reqIndex, 1);
    // The initial list: 沪深A股 by 涨幅, larger first, ten rows of a 300-point pane.
    EXPECT_EQ(r.body, EGetData::getMultiCurrStockDataReqEx(6, 14, 0, 10, 1));
    ASSERT_EQ(r.body.size(), 45u);
    EXPECT_EQ(grid->numberOfRows(), 10);
    EXPECT_EQ(grid->totalNum, 100);
    EXPECT_EQ(grid->selectIndex, 0);
    EXPECT_EQ(grid->gpcode, "600000");
    EXPECT_EQ(grid->tableView()->model()->rowCount(), 10);
    EXPECT_EQ(grid->fixTableView()->model()->index(3, 1).data().toString(), QStringLiteral("600003"));
    EXPECT_TRUE(grid->domainButton(6)->isChecked());
    EXPECT_FALSE(grid->domainButton(100)->isChecked());
}

TEST_F(GridFixture, PagesRunThroughTheListAndWrapBothWays) {
    struct Case {
        std::int32_t total;
        std::vector<std::int32_t> nextStarts;
        std::int32_t previousFromFirst;
    };
    const Case cases[] = {
        {100, {20, 40, 60, 80, 0}, 80},
        {95, {20, 40, 60, 80, 0}, 80},
        {20, {0}, -1},  // one page: next asks for it again, previous does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        total = c.total;
        grid->setFrame(QRectF(grid->geometry().x(), grid->geometry().y(), grid->width(), 20 * 27 + 38));
        openList(2, -1);
        ASSERT_EQ(grid->gridInfo.wantnum, 20);
        for (std::int32_t expected : c.nextStarts) {
            const std::size_t before = server.requestCount();
            grid->showNextPage();
            answered(before + 1);
            EXPECT_EQ(lastStart(), expected);
        }
        const std::size_t before = server.requestCount();
        grid->showPrePage();
        if (c.previousFromFirst < 0) {
            loop.runOnce(20ms);
            EXPECT_EQ(server.requestCount(), before);
        } else {
            answered(before + 1);
            EXPECT_EQ(lastStart(), c.previousFromFirst);
            // The last page over the first one's rows: none of those is left over.
            ASSERT_EQ(grid->numberOfRows(), c.total - c.previousFromFirst);
            EXPECT_EQ(grid->gridArray.front().gpcode, std::to_string(600000 + c.previousFromFirst));
            EXPECT_EQ(grid->gridArray.back().gpcode, std::to_string(600000 + c.total - 1));
        }
    }
}

TEST_F(GridFixture, HeaderClicksToggleTheOrderAndNewColumnsStartAtTheFirstPage) {
    openList(-1, 6);  // by 现价
    grid->showNextPage();
    answered(2);
    ASSERT_EQ(lastStart(), 10);
    struct Click {
        int column;
        std::int32_t coltype, order, start;
    };
    const Click clicks[] = {
        {3, 14, 1, 0},  // 涨幅: a new column, first page, order 1
        {3, 14, 2, 0},  // again: order 2
        {3, 14, 1, 0},  {0, 14, 2, 0},  // 序号 toggles the order only
        {18, 37, 1, 0},  // 流通股本 sorts by total capital
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.column);
        const std::size_t before = server.requestCount();
        grid->tableColumnClicked(c.column);
        answered(before + 1);
        EXPECT_EQ(lastRequest().body, EGetData::getMultiCurrStockDataReqEx(6, c.coltype, c.start, 10, c.order));
        EXPECT_EQ(grid->lastColumn(), c.column);
    }
    const QHeaderView* header = grid->tableView()->horizontalHeader();
    EXPECT_FALSE(static_cast<const iTableHeaderView*>(header)->indicatorImage(15).isNull());
    EXPECT_TRUE(static_cast<const iTableHeaderView*>(header)->indicatorImage(0).isNull());
}

// A ranking of the menu (栏目排名) shows the figure it ranks by: the column of its order is
// marked and shown whole, however far right it lies in a window narrower than the columns;
// the plain list (分类行情显示) marks none.
TEST_F(GridFixture, ARankingFromTheMenuShowsTheColumnItRanksBy) {
    // Shown, so that the table's width is the pane's.
    grid->window()->show();
    const QTableView* table = grid->tableView();
    const auto* header = static_cast<const iTableHeaderView*>(table->horizontalHeader());
    auto shownWhole = [&](int section) {
        const int x = table->columnViewportPosition(section);
        return x >= 0 && x + table->columnWidth(section) <= table->viewport()->width();
    };
    struct Case {
        std::int32_t ranking;
        int column;  // -1: none
        const char* title;
    };
    // 流通股本排名 is an order by total capital: 总股本 is marked, 流通股本 shows beside it.
    const Case cases[] = {{39, 19, "总市值"}, {14, 3, "涨幅"},  {17, 20, "市盈(动)"},
                          {37, 17, "总股本"}, {15, 16, "振幅"}, {0, -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranking);
        openList(-1, c.ranking);
        EXPECT_EQ(lastRequest().body, EGetData::getMultiCurrStockDataReqEx(6, c.ranking, 0, 10, c.ranking ? 1 : 0));
        EXPECT_EQ(grid->lastColumn(), c.column);
        for (int section = 0; section < table->model()->columnCount(); ++section)
            EXPECT_EQ(!header->indicatorImage(section).isNull(), section + GridColumns::kFixedColumns == c.column)
                << section;
        if (c.column < 0) continue;
        const int section = c.column - GridColumns::kFixedColumns;
        EXPECT_TRUE(shownWhole(section));
        // The mark is drawn, at the right of its section, over the header's own cell.
        const QImage shot = table->horizontalHeader()->grab().toImage();
        const int right = header->sectionViewportPosition(section) + header->sectionSize(section);
        const QImage mark = header->indicatorImage(section);
        const QColor ink = mark.pixelColor(mark.width() / 2, mark.height() - 1);
        EXPECT_GT(platform::ui::test::countColour(shot, QRect(right - 14, 0, 14, shot.height()), ink), 0);
        EXPECT_EQ(table->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(c.title));
        if (c.ranking == 37) {
            EXPECT_TRUE(shownWhole(section + 1));  // 流通股本
        }
    }
}

// A ranking by a money column across A and B shares orders by the yuan value: a B share's
// figure in the column ranked by names its currency, so that the column reads in order. Its
// other columns, and every figure of an A share, stay as they are.
TEST_F(GridFixture, ABSharesFigureInTheRankedMoneyColumnNamesItsCurrency) {
    server.setHandler(4652, [](const quoteserver::QuoteRequest& r) {
        std::vector<quoteserver::SnapshotValues> page = {row(1, "900906", 44.64f), row(1, "601034", 140.13f),
                                                         row(0, "200011", 5.52f)};
        page[0].J_zsz = 2.79752e11f;
        page[1].J_zsz = 1.010894e12f;
        page[2].J_zsz = 5e10f;
        return quoteserver::QuoteReply::send(quoteserver::answerFor(
            r,
            quoteserver::extendedAnswer(page, field<std::uint32_t>(r.body, 25), field<std::uint32_t>(r.body, 29),
                                        std::int32_t(page.size()))));
    });
    struct Case {
        std::int32_t ranking;
        int column;
        std::array<const char*, 3> texts;
    };
    const Case cases[] = {
        {39, 19, {"2797.52亿美元", "10108.94亿", "500.00亿港元"}},
        {39, 4, {"44.64", "140.13", "5.52"}},  // not the column ranked by
        {6, 4, {"44.64美元", "140.13", "5.52港元"}},
        {6, 19, {"2797.52亿", "10108.94亿", "500.00亿"}},
        {9, 9, {"1000", "1000", "1000"}},  // no money
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ranking) + " column " + std::to_string(c.column));
        openList(10, c.ranking);
        ASSERT_EQ(grid->numberOfRows(), 3);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(grid->cellText(row, c.column), c.texts[static_cast<std::size_t>(row)]) << row;
    }
    // The ranked column is widened to show its figures whole, and narrows again with the
    // next ranking.
    const auto* table = static_cast<const QAbstractItemView*>(grid->tableView());
    const int section = 19 - GridColumns::kFixedColumns;
    openList(10, 39);
    EXPECT_GT(grid->tableView()->columnWidth(section), GridColumns::column(19).width);
    EXPECT_GE(grid->tableView()->columnWidth(section), table->sizeHintForColumn(section));
    openList(10, 14);
    EXPECT_EQ(grid->tableView()->columnWidth(section), GridColumns::column(19).width);
}

TEST_F(GridFixture, ThePaneHeightSetsThePageSize) {
    // 300 points: (300 - 26) / 27 rows at first, (300 - 38) / 27 after a frame change.
    EXPECT_EQ(grid->gridInfo.wantnum, 10);
    openList(-1, -1);
    grid->setFrame(grid->geometry());
    answered(2);
    EXPECT_EQ(grid->gridInfo.wantnum, 9);
    EXPECT_EQ(field<std::uint16_t>(lastRequest().body, 21), 9);
    // A pane too low for a row still pages by one.
    grid->setFrame(QRectF(0, 0, kWidth, 40));
    answered(3);
    EXPECT_EQ(grid->gridInfo.wantnum, 1);
    grid->showPrePage();
    answered(4);
    EXPECT_EQ(lastStart(), 99);
}

// The right-click menus of the quote list, the watch list and the stock page show every key
// hint in the menus' hint column, however their titles run.
TEST_F(GridFixture, RightClickMenusShowTheirKeyHintsInTheirColumn) {
    store->addStockCode("600000", 1);
    ASSERT_TRUE(store->saveData());
    const struct {
        const char* name;
        std::function<QMenu*()> open;
    } cases[] = {
        {"the quote list",
         [&] {
             openList(-1, -1);
             return grid->rightMenuForTest();
         }},
        {"the watch list",
         [&] {
             openList(100, 0);
             return grid->rightMenuForTest();
         }},
        {"the stock page",
         [&] {
             auto* page = dynamic_cast<EUZst*>(main->euZst);
             return page ? page->rightMenuForTest() : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QMenu* menu = c.open();
        ASSERT_NE(menu, nullptr);
        EXPECT_GE(menu->actions().size(), 5);
        EXPECT_EQ(quoteviewstest::hintsOutOfColumn(*menu), QStringList());
    }
}

TEST_F(GridFixture, TheWatchListAsksForItsCodesAndShowsRowsWithoutQuotes) {
    store->addStockCode("600000", 1);
    store->addStockCode("999999", 0);
    store->addStockCode("000001", 0);
    store->addStockCode("00700", 5);
    ASSERT_TRUE(store->saveData());
    openList(100, 0);
    const auto r = lastRequest();
    EXPECT_EQ(r.body, EGetData::getCombHQReq("160000009999990000001", 3));
    EXPECT_EQ(grid->gridInfo.coltype, 0);
    EXPECT_EQ(grid->gridInfo.sorttype, 0);
    ASSERT_EQ(grid->numberOfRows(), 3);
    EXPECT_EQ(grid->cellText(1, 0), "2");
    EXPECT_EQ(grid->cellText(1, 1), "999999");
    EXPECT_EQ(grid->cellText(1, 4), "－");
    EXPECT_EQ(grid->cellColour(0, 2), GridCellFormat::watchList());
    EXPECT_TRUE(grid->domainButton(100)->isChecked());
    EXPECT_EQ(grid->rightMenuForTest()->actions().back()->text(), QStringLiteral("删除自选\tDel"));
    // Header clicks do nothing in the watch list.
    const std::size_t before = server.requestCount();
    grid->tableColumnClicked(3);
    loop.runOnce(20ms);
    EXPECT_EQ(server.requestCount(), before);
}

// Codes the market does not know, whether the server sends them without a quote or leaves
// them out: each keeps its place as an unknown code, the known ones stay under their own
// positions and a page of unknown codes lists them rather than coming up blank.
TEST_F(GridFixture, UnknownWatchListCodesAreListedAsUnknownInTheirPlaces) {
    for (const bool omitted : {true, false}) {
        SCOPED_TRACE(omitted ? "left out" : "without a quote");
        omitUnknown = omitted;
        store->initWithTheArray({});
        std::vector<std::string> codes = {"900000", "600000"};
        for (int i = 1; i < 15; ++i) codes.push_back(std::to_string(900000 + i));
        codes.push_back("600001");
        for (const std::string& code : codes) store->addStockCode(code, 1);
        ASSERT_TRUE(store->saveData());
        openList(100, 0);
        ASSERT_EQ(grid->numberOfRows(), 10);
        EXPECT_EQ(grid->cellText(0, 1), "900000");
        EXPECT_EQ(grid->cellText(0, 2), "未知代码");
        EXPECT_EQ(grid->cellText(0, 4), "－");
        EXPECT_EQ(grid->cellText(1, 0), "2");
        EXPECT_EQ(grid->cellText(1, 1), "600000");
        EXPECT_EQ(grid->cellText(1, 2), "股600000");
        EXPECT_EQ(grid->cellText(9, 1), "900008");

        const std::size_t before = server.requestCount();
        grid->showNextPage();
        answered(before + 1);
        ASSERT_EQ(grid->numberOfRows(), 7);
        EXPECT_EQ(grid->cellText(0, 0), "11");
        EXPECT_EQ(grid->cellText(0, 1), "900009");
        EXPECT_EQ(grid->cellText(0, 2), "未知代码");
        EXPECT_EQ(grid->cellText(6, 1), "600001");
        EXPECT_EQ(grid->cellText(6, 2), "股600001");
        // The list itself is as the user made it.
        EXPECT_EQ(store->nCount(), 17);
    }
}

TEST_F(GridFixture, AnEmptyWatchListSendsNothing) {
    openList(-1, -1);
    const std::size_t before = server.requestCount();
    main->getHQProcess("", 1, 6004, 100, 0);
    loop.runOnce(20ms);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(grid->numberOfRows(), 0);
}

TEST_F(GridFixture, TheRefreshAsksAgainEveryPeriodWithoutClearingTheRows) {
    openList(-1, -1);
    clock->advance(4s);
    loop.runOnce(0ms);
    EXPECT_EQ(server.requestCount(), 1u);
    clock->advance(1s);
    loop.runOnce(0ms);
    EXPECT_EQ(grid->numberOfRows(), 10);  // the old rows stay until the answer
    answered(2);
    EXPECT_EQ(lastRequest().body, EGetData::getMultiCurrStockDataReqEx(6, 14, 0, 10, 1));
    // On another page (company data), one row of the list.
    main->getHQProcess("600000", 1, 6006, -1, -1);
    clock->advance(5s);
    loop.runOnce(0ms);
    answered(3);
    EXPECT_EQ(field<std::uint16_t>(lastRequest().body, 21), 1);
}

TEST_F(GridFixture, AnswersThatAreNotForTheGridChangeNothing) {
    openList(-1, -1);
    const auto rows = grid->gridArray;
    HqResultData failed;
    failed.resultStat = 0;
    grid->OnReceiveData(1, 0, failed);
    HqResultData other;
    other.resultStat = 1;
    other.resultData = quoteserver::answerFor(lastRequest(), {1, 2, 3});
    grid->OnReceiveData(4617, 1, other);
    EXPECT_EQ(grid->gridArray, rows);
    // Fewer rows than the selected position: the selected stock has left the page, and no
    // other takes its place; none leave no selection.
    grid->selectIndex = 7;
    total = 3;
    grid->refreshTheData();
    answered(2);
    EXPECT_EQ(grid->selectIndex, -1);
    total = 0;
    grid->refreshTheData();
    answered(3);
    EXPECT_EQ(grid->selectIndex, -1);
    EXPECT_EQ(grid->numberOfRows(), 0);
}

// The page shown answered again in another order (a refresh, the link back with the market
// moved on): the selection stays with its stock, or goes while the stock is off the page; it
// never rests on whatever stock took its row.
TEST_F(GridFixture, ThePageAnsweredInAnotherOrderKeepsTheSelectedStock) {
    openList(-1, -1);
    grid->singleClick(*grid->tableView(), 3);
    ASSERT_EQ(grid->gpcode, "600003");
    const struct {
        std::int32_t rotation;
        std::int32_t selected;
    } cases[] = {
        {2, 1},  // moved up two rows
        {0, 3},  // and back
        {5, -1},  // off the page: no row is selected
        {6, -1},  // still off, and the first row is not taken instead
        {-1, 4},  // back on the page at another row
    };
    std::size_t requests = server.requestCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        rotation = c.rotation < 0 ? total.load() + c.rotation : c.rotation;
        grid->refreshTheData();
        answered(++requests);
        EXPECT_EQ(grid->selectIndex, c.selected);
        EXPECT_EQ(grid->gpcode, "600003");
        if (c.selected >= 0) {
            EXPECT_EQ(grid->gridArray[std::size_t(c.selected)].gpcode, "600003");
        }
    }
    // Another page is not the same list re-sorted: the selection keeps its row there.
    grid->singleClick(*grid->tableView(), 2);
    grid->showNextPage();
    answered(++requests);
    EXPECT_EQ(grid->selectIndex, 2);
}

// The selected stock sorted off the page by the server: Down and Up move on from where it
// stood, to the stock that was below or above it, or into its row when that one left too;
// never to the first or the last row.
TEST_F(GridFixture, KeysMoveOnFromWhereTheStockSortedOffThePageStood) {
    struct Case {
        const char* name;
        int selected;  // the row clicked, rotation 0
        std::int32_t rotation;  // the order of the answer that sorts it off
        Qt::Key key;
        std::string chosen;
    };
    const Case cases[] = {
        {"Down: the stock below it", 3, 0, Qt::Key_Down, "600004"},
        {"Up: the stock above it", 3, 0, Qt::Key_Up, "600002"},
        {"Down: the stock below it, moved up two rows", 3, 2, Qt::Key_Down, "600004"},
        {"Down from the last row: the stock that moved up into it", 9, 0, Qt::Key_Down, "600010"},
    };
    openList(-1, -1);
    std::size_t requests = server.requestCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sunk = -1;
        rotation = 0;
        grid->refreshTheData();
        answered(++requests);
        grid->singleClick(*grid->tableView(), c.selected);
        ASSERT_EQ(grid->gpcode, std::to_string(600000 + c.selected));
        sunk = c.selected;
        rotation = c.rotation;
        grid->refreshTheData();
        answered(++requests);
        ASSERT_EQ(grid->selectIndex, -1);
        // A second answer with the stock still away leaves the place as it was.
        grid->refreshTheData();
        answered(++requests);
        QTest::keyClick(grid, c.key);
        ASSERT_GE(grid->selectIndex, 0);
        EXPECT_EQ(grid->gridArray[std::size_t(grid->selectIndex)].gpcode, c.chosen);
        EXPECT_EQ(grid->gpcode, c.chosen);
    }
}

TEST_F(GridFixture, EachAnswerKindIsDecodedByItsOwnRule) {
    openList(-1, -1);
    std::vector<quoteserver::SnapshotValues> two{row(0, "000001", 11), row(1, "600000", 12)};
    two[0].name = "A";  // shorter than the name its row held
    // Each answer is decoded over the rows of the one before; what it leaves must be what a
    // decode into no rows gives.
    auto fresh = [&](std::int32_t func, const HqResultData& answer) {
        std::vector<SinHqInfo> rows;
        std::int32_t t = 0;
        switch (func) {
        case 4603: hub->getCombHQAns(rows, answer); break;
        case 4604: hub->getMultiCurrStockDataAsn(rows, t, answer); break;
        case 4618: hub->getCombHQMaskAns(rows, answer); break;
        default: EGetData::getCombHQAnsNew(rows, t, answer); break;
        }
        return rows;
    };
    struct Case {
        std::int32_t func;
        Bytes body;
        std::int32_t total;  // the total the answer leaves
    };
    const Case cases[] = {
        {4604, quoteserver::listAnswer(two, 80), 80},
        {4603, quoteserver::shortCombAnswer(two), 80},  // carries no total
        {4618, quoteserver::maskedAnswer(two, 0xFFFFFFFFu), 80},
        {4651, quoteserver::extendedAnswer(two, 0xFFFFFFFFu, 0x800, 2), 2},
        {4652, quoteserver::extendedAnswer(two, 0xFFFFFFFFu, 0x800, 300), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func);
        HqResultData answer;
        answer.resultStat = 1;
        answer.resultData = quoteserver::encodeAnswer(std::int16_t(grid->windindex), 1, std::uint16_t(c.func), c.body);
        answer.receiveLen = std::int32_t(answer.resultData.size());
        grid->OnReceiveData(c.func, 1, answer);
        ASSERT_EQ(grid->numberOfRows(), 2);
        EXPECT_EQ(grid->gridArray, fresh(c.func, answer));
        EXPECT_EQ(grid->gridArray[1].gpcode, "600000");
        EXPECT_EQ(grid->totalNum, c.total);
        // The selected stock, 600000 of the first row, stays selected on its new row.
        EXPECT_EQ(grid->gpcode, "600000");
        EXPECT_EQ(grid->selectIndex, 1);
    }
    // A hidden grid has left the page and takes nothing.
    grid->hide();
    HqResultData answer;
    answer.resultStat = 1;
    answer.resultData = quoteserver::encodeAnswer(1, 1, 4652, quoteserver::extendedAnswer({}, 0xFFFFFFFFu, 0x800, 0));
    grid->OnReceiveData(4652, 1, answer);
    EXPECT_EQ(grid->numberOfRows(), 2);
}

TEST_F(GridFixture, WatchListPagesFollowTheStore) {
    for (int i = 0; i < 25; ++i) store->addStockCode(std::to_string(600000 + i), 1);
    ASSERT_TRUE(store->saveData());
    openList(100, 0);
    ASSERT_EQ(grid->numberOfRows(), 10);
    grid->selectIndex = 8;
    for (std::int32_t expected : {10, 20, 0}) {
        const std::size_t before = server.requestCount();
        grid->showNextPage();
        answered(before + 1);
        EXPECT_EQ(grid->gridInfo.startxh, expected);
        EXPECT_EQ(field<std::int16_t>(lastRequest().body, 22), expected == 20 ? 5 : 10);
        EXPECT_EQ(grid->cellText(0, 1), std::to_string(600000 + expected));
    }
    // On the third page the selected row (8 + 20) was past the end, so the first was taken.
    EXPECT_EQ(grid->selectIndex, 0);
    const std::size_t before = server.requestCount();
    grid->showPrePage();  // the first page already
    loop.runOnce(20ms);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(GridFixture, NeighboursWrapAroundTheRows) {
    total = 2;
    openList(-1, -1);
    EXPECT_EQ(main->getNextStockInfo("600001", 1).gpcode, "600000");
    EXPECT_EQ(main->getPreStockInfo("600000", 1).gpcode, "600001");
    EXPECT_EQ(main->getNextStockInfo("600000", 1).gpcode, "600001");
    EXPECT_FALSE(grid->nextInGridArray("600000", 0));
    EXPECT_FALSE(grid->preInGridArray("123456", 1));
    // A stock the list does not hold takes its neighbour from the code tables.
    StockInfo a, b;
    a.setcode = b.setcode = 0;
    a.gpcode = "000001";
    b.gpcode = "000002";
    hub->szStockArray = {a, b};
    hub->szStockNum = 2;
    EXPECT_EQ(main->getNextStockInfo("000001", 0).gpcode, "000002");
}

TEST_F(GridFixture, DomainControlsAskTheMainViewForTheList) {
    openList(-1, -1);
    struct Case {
        std::int32_t domain;
        std::int32_t coltype, order;
        const char* title;
        int popUp;
    };
    const Case cases[] = {{14, 14, 1, "创业板", 13}, {100, 0, 0, "自选股", 16}, {8, 0, 0, "科创板", 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        grid->domainMenu(c.domain);
        loop.runOnce(20ms);
        EXPECT_EQ(grid->gridInfo.grid_domain, c.domain);
        EXPECT_EQ(grid->gridInfo.coltype, c.coltype);
        EXPECT_EQ(grid->gridInfo.sorttype, c.order);
        EXPECT_EQ(grid->sortButton()->currentIndex(), c.popUp);
        EXPECT_EQ(grid->sortButton()->currentText(), QString::fromUtf8(c.title));
    }
}

// A list the server answers with no rows (沪深权证 where the market lists no warrants) says so
// across the page; a list with rows, the next list asked for and a lost answer do not.
TEST_F(GridFixture, AnEmptyListSaysItHoldsNothing) {
    main->resize(int(kWidth), int(kHeight));
    main->show();
    const QRect listArea(100, EuTableView::kHeaderHeight + 20, int(kWidth) - 200, 120);
    const struct {
        const char* name;
        std::int32_t total;
        std::int32_t domain;
        bool note;
    } cases[] = {
        {"warrants, none listed", 0, 13, true},
        {"bonds", 4, 4, false},
        {"none again", 0, 13, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        total = c.total;
        openList(c.domain, 14);
        EXPECT_EQ(grid->numberOfRows(), c.total);
        EXPECT_EQ(grid->emptyNote().isEmpty(), !c.note);
        QImage image(grid->size(), QImage::Format_ARGB32);
        grid->render(&image);
        EXPECT_EQ(probe::inkIn(image, listArea, Qt::black) > 0, c.note || c.total > 0);
    }
    // Asking for another list takes the words away until its answer.
    const std::size_t before = server.requestCount();
    main->getHQProcess("", 1, 6004, 4, 14);
    EXPECT_TRUE(grid->emptyNote().isEmpty());
    answered(before + 1);
}

}  // namespace gridtest
