// The quote panel: book and index rows, colours, prices shown whole, the trade menu, relayout
// by breed, drawing.
#include "quoteviews/ChartTexts.h"
#include "quoteviews/DataHqComponent.h"
#include "quoteviews/EuTableView.h"

#include "quote/HubSides.h"
#include "quote/HubState.h"
#include "ui/Alert.h"
#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

namespace {

using namespace etrade;
namespace probe = platform::ui::test;

// Takes the place of the trade handler behind the panel's menu. It keeps each request in arrival
// order, so a test can compare the whole list and catch a missing, extra or reordered call.
class RecordingTrade : public OperProcessDelegate {
public:
    void getTradeProcess(const std::string& code, std::int32_t market, std::int32_t typeID, std::int32_t one,
                         std::int32_t two, const std::any& three) override {
        // The price must arrive as a std::string: any_cast throws std::bad_any_cast on anything
        // else, a QString or a const char* included, so the test fails on a wrong payload type
        // too.
        calls.push_back({code, market, typeID, one, two, std::any_cast<std::string>(three)});
    }
    struct Call {
        std::string code;
        std::int32_t market, typeID, one, two;
        std::string price;
        // Lets a test compare whole vectors of calls. The expected calls are written as braced
        // lists in member order, so a new or moved field means changing them as well.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

// A stock with a previous close of 10 and prices on both sides of it, so that red and green both
// occur. Only three levels are filled on each side, one with a volume of 0 and one with a price of
// 0.01, which the book test uses for its blank cells. dataPre changes the decimals alone.
SinHqInfo stock(std::int32_t dataPre = 2) {
    SinHqInfo q;
    q.gpcode = "600000";
    q.gpname = "浦发银行";
    q.setcode = 1;
    q.dataPre = dataPre;
    q.closeP = 10;
    q.openP = 10.1f;
    q.maxP = 10.3f;
    q.minP = 9.9f;
    q.nowP = 10.2f;
    q.zad = 0.2f;
    q.zaf = 2;
    q.volume = 123456;
    q.amount = 125000000;
    q.sellP = {"10.21", "10.22", "10.23"};
    q.sellV = {"5", "0", "7"};
    q.buyP = {"10.20", "9.90", "0.01"};
    q.buyV = {"8", "9", "10"};
    return q;
}

// An index quote with round results: 3030 against a close of 3000 is a change of 30.00, and the
// range 3060 - 2970 = 90 over 3000 is an amplitude of 3.00%. The market picks the code.
SinHqInfo index(std::int32_t market) {
    SinHqInfo q;
    q.gpcode = market == 1 ? "999999" : "399001";
    q.gpname = "指数";
    q.setcode = market;
    q.zsflag = true;
    q.closeP = 3000;
    q.openP = 2990;
    q.nowP = 3030;
    q.maxP = 3060;
    q.minP = 2970;
    q.zaf = 1;
    q.volume = 250000000;
    q.amount = 12345;
    return q;
}

// Builds a new panel for each test, with its titles, a recording trade handler and a scripted
// alert sink. The host is the panel's parent and deletes it. hub is declared before host and so is
// destroyed after it, which keeps the state alive for as long as the panel.
class HqFixture : public ::testing::Test {
protected:
    void SetUp() override {
        probe::app();
        host.resize(kW, kH);
        // The panel reads only the hub's client state: the index list and the login flag.
        panel = new DataHqComponent(QRectF(0, 0, kW, kH), nullptr, &host);
        // The panel gets the address, not a copy: tests fill the index list and set the login flag
        // later and expect the panel to see it.
        panel->setHubSides({.state = &hub});
        panel->setTitleArray({"卖五", "卖四", "卖三", "卖二", "卖一", "买一", "买二", "买三", "买四", "买五"});
        panel->setZsTitleArray({"A股成交", "B股成交", "国债成交", "基金成交", "最新指数", "今日开盘", "昨日收盘",
                                "指数涨跌", "指数涨幅", "指数振幅", "总成交量", "总成交额", "最高指数", "最低指数"});
        panel->setOperProcessDelegate(&trade);
        platform::ui::Alert::setSink(&alerts);
    }
    // The sink is set for the whole process while alerts dies with the fixture, so the pointer has
    // to be cleared before the next test.
    void TearDown() override { platform::ui::Alert::setSink(nullptr); }
    QImage render() {
        QImage image(kW, kH, QImage::Format_ARGB32);
        // Pixels the panel leaves unpainted stay white, so they stand out in the checks that
        // compare a band with black.
        image.fill(Qt::white);
        panel->render(&image);
        return image;
    }
    // A row of the picture's bottom-up band, as top-down pixel rows.
    QRect bandRow(int r, double x = 0, double w = kW) const {
        // Band rows count from the bottom edge, image rows from the top. With a row height of 21,
        // row 0 covers y 389 to 409 and row 6 starts at 410 - 7 * 21 = 263.
        const int f = static_cast<int>(DataHqComponent::rowHeight());
        return QRect(static_cast<int>(x), kH - (r + 1) * f, static_cast<int>(w), f);
    }

    static constexpr int kW = 240;
    static constexpr int kH = 410;
    HubState hub;
    QWidget host;
    DataHqComponent* panel = nullptr;
    RecordingTrade trade;
    platform::ui::ScriptedAlertSink alerts;
};

// Rows 0 to 4 show the sell levels from the fifth down to the first, rows 5 to 9 the buy levels
// from the first up: row 2 is sellP[2], row 6 is buyP[1]. Price and volume blank out separately:
// row 3 keeps its price beside a volume of 0, row 7 keeps its volume beside a price of 0.01.
TEST_F(HqFixture, BookRowsMapLevelsAndSkipMissingOnes) {
    EXPECT_EQ(panel->bookText(4, DataHqComponent::kPrice), QString());  // nothing before the first snapshot
    panel->showBase(stock());
    const struct {
        int row;
        const char* name;
        const char* price;
        const char* vol;
    } cases[] = {
        {0, "卖五", "", ""},       {1, "卖四", "", ""},       {2, "卖三", "10.23", "7"}, {3, "卖二", "10.22", ""},
        {4, "卖一", "10.21", "5"}, {5, "买一", "10.20", "8"}, {6, "买二", "9.90", "9"},  {7, "买三", "", "10"},
        {8, "买四", "", ""},       {9, "买五", "", ""},       {10, "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel->bookText(c.row, DataHqComponent::kName), QString::fromUtf8(c.name)) << c.row;
        EXPECT_EQ(panel->bookText(c.row, DataHqComponent::kPrice), QString::fromUtf8(c.price)) << c.row;
        EXPECT_EQ(panel->bookText(c.row, DataHqComponent::kVol), QString::fromUtf8(c.vol)) << c.row;
    }
    EXPECT_EQ(panel->bookColour(4, DataHqComponent::kPrice), ChartTexts::red());
    EXPECT_EQ(panel->bookColour(6, DataHqComponent::kPrice), ChartTexts::green());
    // 0 lies below the close of 10, hence green; the cell's text is empty, so the colour does not
    // show.
    EXPECT_EQ(panel->bookColour(0, DataHqComponent::kPrice), ChartTexts::green());  // missing level reads 0
    EXPECT_EQ(panel->bookColour(0, DataHqComponent::kVol), ChartTexts::yellow());
    EXPECT_EQ(panel->numberOfRows(DataHqComponent::kBookTag), 10);
    EXPECT_EQ(panel->numberOfRows(DataHqComponent::kIndexTag), 14);
}

// The book does not repeat the quote's strings: the first buy price arrives as "10.20" and is
// written again with dataPre decimals, "10.200" for 3 and "10" for 0.
TEST_F(HqFixture, PricesTakeTheSecuritysOwnDecimals) {
    const std::pair<std::int32_t, const char*> cases[] = {{3, "10.200"}, {0, "10"}, {4, "10.2000"}, {1, "10.2"}};
    for (const auto& [dataPre, text] : cases) {
        panel->showBase(stock(dataPre));
        EXPECT_EQ(panel->bookText(5, DataHqComponent::kPrice), QString::fromLatin1(text)) << dataPre;
    }
}

// The book's price column fits the widest price by the cell font's measure; small prices
// give it its own width back and the other columns keep theirs.
TEST_F(HqFixture, BookPricesOfSixDigitsAreShownWhole) {
    EuTableView& book = *panel->myTableView();
    // Widths are taken before any snapshot, as the base that the later cases are measured against.
    const int own = book.columnWidth(DataHqComponent::kPrice);
    const int name = book.columnWidth(DataHqComponent::kName);
    const int vol = book.columnWidth(DataHqComponent::kVol);
    const QFontMetricsF metrics(DataHqComponent::cellFont(true));
    struct Case {
        std::int32_t dataPre;
        std::vector<std::string> sell;
        const char* widest;
    };
    // The order matters: one panel goes through all cases, and the last one has to be a small
    // price so that the check after the loop sees the column shrink back.
    const Case cases[] = {
        {2, {"123456.78", "123456.79"}, "123456.79"},
        {3, {"12345.678"}, "12345.678"},
        {2, {"12688.12"}, "12688.12"},
        {2, {"10.21"}, "10.21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widest);
        SinHqInfo q = stock(c.dataPre);
        q.sellP = c.sell;
        q.sellV = std::vector<std::string>(c.sell.size(), "5");
        // Without buy prices the sell prices under test are the widest in the column.
        q.buyP.clear();
        panel->showBase(q);
        const int column = book.columnWidth(DataHqComponent::kPrice);
        // An empty text passes the elision check below without proving anything, so the widest
        // price must also turn up in some row.
        bool seen = false;
        for (int row = 0; row < panel->numberOfRows(DataHqComponent::kBookTag); ++row) {
            const QString text = panel->bookText(row, DataHqComponent::kPrice);
            seen = seen || text == QString::fromLatin1(c.widest);
            EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, column - ChartTexts::cellMargins(book)), text);
        }
        EXPECT_TRUE(seen);
        EXPECT_GE(column, own);
        EXPECT_EQ(book.columnWidth(DataHqComponent::kName), name);
        EXPECT_EQ(book.columnWidth(DataHqComponent::kVol), vol);
        EXPECT_LE(name + column + vol, book.width());
    }
    EXPECT_EQ(book.columnWidth(DataHqComponent::kPrice), own);
}

// Rows 0 to 3 come from the hub's index list, the rows below from the quote itself. Market 1 reads
// the amounts of entries 1 and 2 and two buyP fields of entry 0; market 0 reads entries 4, 5 and 3
// in the same way.
TEST_F(HqFixture, IndexRowsReadTheIndexListByMarket) {
    panel->showBase(index(1));
    EXPECT_TRUE(panel->myTableView()->isHidden());
    EXPECT_FALSE(panel->myTableViewforZS()->isHidden());
    EXPECT_EQ(panel->indexText(0, DataHqComponent::kZsPrice), QString());  // list not yet filled
    hub.codeinfo_data.resize(6);
    // Each entry gets its own values, so a text tells which entry it came from: "8.0000万" is 20000
    // * 4, entry 3, and "5.0000亿" is entry 4.
    for (std::size_t i = 0; i < 6; ++i) {
        hub.codeinfo_data[i].amount = float(100000000 * (i + 1));
        hub.codeinfo_data[i].buyP = {std::to_string(10 * (i + 1)), "0", std::to_string(20000 * (i + 1))};
    }
    const struct {
        std::int32_t market;
        int row;
        const char* text;
    } cases[] = {
        {1, 0, "2.0000亿"},  {1, 1, "3.0000亿"},  {1, 2, "2.0000万"}, {1, 3, "10"},
        {0, 0, "5.0000亿"},  {0, 1, "6.0000亿"},  {0, 2, "8.0000万"}, {0, 3, "40"},
        {1, 4, "3030.00"},   {1, 7, "30.00"},     {1, 8, "1.00%"},    {1, 9, "3.00%"},
        {1, 10, "2.5000亿"}, {1, 11, "1.2345万"}, {1, 13, "2970.00"}, {1, 14, ""},
    };
    for (const auto& c : cases) {
        panel->showBase(index(c.market));
        EXPECT_EQ(panel->indexText(c.row, DataHqComponent::kZsPrice), QString::fromUtf8(c.text))
            << c.market << "/" << c.row;
    }
    // The panel still holds the market 1 index of the last case: 3030 is above the close of 3000,
    // the open of 2990 below it, and row 6 is the close itself.
    EXPECT_EQ(panel->indexColour(4, DataHqComponent::kZsPrice), ChartTexts::red());
    EXPECT_EQ(panel->indexColour(5, DataHqComponent::kZsPrice), ChartTexts::green());
    EXPECT_EQ(panel->indexColour(6, DataHqComponent::kZsPrice), ChartTexts::white());
    EXPECT_EQ(panel->indexColour(10, DataHqComponent::kZsPrice), ChartTexts::yellow());
    panel->showBase(stock());  // back to a stock: the tables swap again
    EXPECT_FALSE(panel->myTableView()->isHidden());
    EXPECT_TRUE(panel->myTableViewforZS()->isHidden());
}

// Before its first trade an index reads as a stock's band does: no level, open, high or low,
// and no change, rather than a fall of the whole previous close made up from a level of 0.
TEST_F(HqFixture, AnIndexBeforeItsFirstTradeShowsNoChange) {
    SinHqInfo q = index(1);
    q.closeP = 3070.32f;
    // Only the previous close stays. A plain subtraction would give a change of -3070.32.
    q.nowP = q.openP = q.maxP = q.minP = q.zaf = 0;
    q.volume = q.amount = 0;
    panel->showBase(q);
    const struct {
        int row;
        const char* text;
    } cases[] = {
        {4, ""},      {5, ""},   {6, "3070.32"}, {7, "0.00"}, {8, "0.00%"},
        {9, "0.00%"}, {10, "0"}, {11, "0"},      {12, ""},    {13, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel->indexText(c.row, DataHqComponent::kZsPrice), QString::fromUtf8(c.text)) << c.row;
    // Compared with the close, a level of 0 would be green; the unchanged state must be white.
    for (int row : {7, 8}) EXPECT_EQ(panel->indexColour(row, DataHqComponent::kZsPrice), ChartTexts::white()) << row;
    // The first trade brings them all.
    q.nowP = q.openP = q.maxP = q.minP = 3071.5f;
    q.zaf = 0.04f;
    // The same panel must leave the blank state: 3071.50 - 3070.32 = 1.18, while equal high and
    // low keep the amplitude at 0.00%.
    panel->showBase(q);
    for (int row : {4, 5, 12, 13}) EXPECT_EQ(panel->indexText(row, DataHqComponent::kZsPrice), "3071.50") << row;
    EXPECT_EQ(panel->indexText(7, DataHqComponent::kZsPrice), "1.18");
    EXPECT_EQ(panel->indexText(8, DataHqComponent::kZsPrice), "0.04%");
    EXPECT_EQ(panel->indexText(9, DataHqComponent::kZsPrice), "0.00%");
}

// The login flag is read when a menu entry is chosen: without it the user gets one alert and no
// request goes out. With it, the request carries the price of the row clicked last.
TEST_F(HqFixture, TradeMenuNeedsALoginAndCarriesThePrice) {
    panel->rightMenu(DataHqComponent::kFastBuy);  // before any snapshot, without a login
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].text, QStringLiteral("交易系统尚未登录!不能使用此功能"));
    EXPECT_TRUE(trade.calls.empty());

    hub.tradeLoginFlag = true;
    panel->showBase(stock(3));
    // The click follows showBase because a new snapshot of another kind of state clears the
    // highlight. Row 4 is the first sell level, and its price goes out as the book writes it,
    // 10.21 with three decimals as "10.210".
    panel->singleClick(*panel->myTableView(), 4);
    panel->rightMenu(DataHqComponent::kFastBuy);
    panel->rightMenu(DataHqComponent::kSell);
    panel->singleClick(*panel->myTableView(), 9);  // a missing level: no price
    panel->rightMenu(DataHqComponent::kFastSell);
    panel->rightMenu(DataHqComponent::kCancel);
    // Fast buy and fast sell share one type and differ in the next argument, 0 or 1. Cancel
    // carries no stock: empty code, market -1 and no price, whatever row is selected.
    const std::vector<RecordingTrade::Call> expected{
        {"600000", 1, 6100, 0, -1, "10.210"},
        {"600000", 1, 6101, 1, -1, "10.210"},
        {"600000", 1, 6100, 1, -1, ""},
        {"", -1, 6104, 7, -1, ""},
    };
    EXPECT_EQ(trade.calls, expected);
    EXPECT_EQ(panel->hqMenu()->actions().size(), 5);
    // Qt shows the part of a menu text after the tab in the shortcut column.
    EXPECT_EQ(panel->hqMenu()->actions()[2]->text(), QStringLiteral("普通买入\t221"));
}

TEST_F(HqFixture, BreedMovesTheTablesAndTitleMarkers) {
    SinHqInfo q = stock();
    panel->showBase(q);
    const int ordinaryBottom = panel->myTableView()->geometry().bottom();
    EXPECT_EQ(panel->bandRows(), 7);
    // Even with a market of -1 the code alone leads to the STAR layout here. Its band has 13 rows
    // instead of 7, which lifts the table's bottom edge by 6 * 21 = 126.
    q.setcode = -1;
    q.gpcode = "688001";
    panel->ResetInfo2(q);
    EXPECT_EQ(panel->m_strgglb, "KCB");
    EXPECT_EQ(panel->bandRows(), 13);
    EXPECT_EQ(ordinaryBottom - panel->myTableView()->geometry().bottom(), 6 * 21);

    // These flags stay in q for the ChiNext title below as well; the B share cases start again
    // from stock() and so carry no markers.
    q.zqflag = 2048 | 2;
    q.gpname = "N科技";
    panel->ResetInfo(q);
    EXPECT_EQ(panel->titleText(), QStringLiteral("688001  N科技 K R"));
    q.setcode = 0;
    q.gpcode = "300001";
    q.gpname = "创业";
    q.dspectype = 80101;
    panel->ResetInfo(q);
    EXPECT_EQ(panel->titleText(), QStringLiteral("300001  创业 N R z"));
    // A B share's panel is in its trading currency, named as its company pages name it.
    q = stock();
    for (const auto& [market, code, title] :
         {std::tuple{1, "900910", "900910  甲B 美元"}, std::tuple{0, "200011", "200011  甲B 港元"}}) {
        q.setcode = market;
        q.gpcode = code;
        q.gpname = "甲B";
        panel->ResetInfo(q);
        EXPECT_EQ(panel->titleText(), QString::fromUtf8(title));
    }
}

// Changes only market and code, so any difference in layout between two such quotes comes from
// those.
SinHqInfo breed(std::int32_t market, const char* code) {
    SinHqInfo q = stock();
    q.setcode = market;
    q.gpcode = code;
    return q;
}

TEST_F(HqFixture, EveryRowShowsBelowTheTitle) {
    // The page's panel heights by kind, and one too short for the usual row pitch.
    const struct {
        const char* name;
        SinHqInfo info;
        int height;
        bool usualPitch;
    } cases[] = {
        {"ordinary", stock(), 410, true},
        {"STAR", breed(1, "688001"), 532, true},
        {"ChiNext", breed(0, "300001"), 532, true},
        {"fund", breed(1, "510050"), 432, true},
        {"index", index(1), 389, true},
        {"short panel", stock(), 390, false},
    };
    // Qt holds back resize events for hidden widgets, so the tables' viewports have their real
    // geometry only once the host is shown.
    host.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel->showBase(c.info);
        // The quote comes first because its kind decides which table is in use and how tall the
        // band is. Some panels are taller than the 410 of the host; that does no harm, as the
        // checks use the widgets' own rectangles and not what the host leaves visible.
        panel->setFrame(QRectF(0, 0, kW, c.height), c.height);
        const auto layout = panel->tableLayout();
        EXPECT_EQ(layout.pitch == DataHqComponent::rowHeight() + EuTableView::kRowSpacing, c.usualPitch);
        EXPECT_GE(layout.title, DataHqComponent::kMinTitleStrip);
        EuTableView* table = c.info.zsflag ? panel->myTableViewforZS() : panel->myTableView();
        ASSERT_TRUE(table->isVisibleTo(panel));
        const QRect viewport = table->viewport()->rect();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QRect cell = table->visualRect(table->model()->index(row, 0));
            EXPECT_TRUE(viewport.contains(cell)) << "row " << row;
            EXPECT_GE(table->viewport()->mapTo(panel, cell.topLeft()).y(), layout.title) << "row " << row;
        }
        // The title is drawn inside its strip.
        QImage image(kW, c.height, QImage::Format_ARGB32);
        // The image is made here to the height of the case, since render() is fixed to kH.
        image.fill(Qt::black);
        panel->render(&image);
        EXPECT_GT(probe::countColour(image, QRect(0, 0, kW, static_cast<int>(layout.title)), ChartTexts::yellow()), 0);
    }
}

TEST_F(HqFixture, ShortPanelsShowRowsWholeOrNotAtAll) {
    // Every panel height from just above the band up to the usual one: rows squeeze down to
    // their text's height, then the top rows give way; no row is cut through its text, by the
    // title strip or by the next row, and the rows kept are the lowest ones.
    const struct {
        const char* name;
        SinHqInfo info;
        int band;
        int usual;
    } kinds[] = {
        {"ordinary", stock(), 7 * 21, 410},
        {"STAR", breed(1, "688001"), 13 * 21, 532},
        {"fund", breed(1, "510050"), 8 * 21, 432},
        {"index", index(1), 21, 389},
    };
    host.show();
    for (const auto& kind : kinds) {
        EuTableView* table = kind.info.zsflag ? panel->myTableViewforZS() : panel->myTableView();
        const double text = QFontMetricsF(DataHqComponent::cellFont(!kind.info.zsflag)).height();
        // Steps of 3 do not always land on the usual height: the ordinary panel runs from 177 to
        // 408. The usual heights themselves are covered by the test above.
        for (int height = kind.band + 30; height <= kind.usual; height += 3) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(height));
            panel->showBase(kind.info);
            panel->setFrame(QRectF(0, 0, kW, height), height);
            const auto layout = panel->tableLayout();
            // Below the font's height neighbouring rows would cut into each other's text, which
            // the cell rectangles checked below would not reveal.
            ASSERT_GE(layout.pitch, text);
            EXPECT_GE(layout.title, DataHqComponent::kMinTitleStrip);
            const QRect viewport = table->viewport()->rect();
            const int rows = table->model()->rowCount();
            int whole = 0;
            for (int row = 0; row < rows; ++row) {
                const QRect cell = table->visualRect(table->model()->index(row, 0));
                const QRect seen = cell.intersected(viewport);
                ASSERT_TRUE(seen.isEmpty() || seen == cell) << "row " << row << " cut";
                if (seen.isEmpty()) continue;
                ++whole;
                // With 10 rows and 8 shown, only rows 2 to 9 may appear. Together with the count
                // after the loop this pins down exactly which rows are kept.
                EXPECT_GE(row, rows - layout.shown) << "row " << row;
                EXPECT_GE(table->viewport()->mapTo(panel, cell.topLeft()).y(), layout.title) << "row " << row;
            }
            EXPECT_EQ(whole, layout.shown);
        }
    }
}

// A text that fits keeps the size asked for, a longer one shrinks, and 8 is the floor: 200 wide
// characters cannot fit into 100 points at that size, yet the result goes no lower.
TEST_F(HqFixture, FittedSizesShrinkToEight) {
    EXPECT_EQ(DataHqComponent::fittedSize(QStringLiteral("短"), 200, 20), 20);
    const double size = DataHqComponent::fittedSize(QStringLiteral("连续竞价买入价上限"), 100);
    EXPECT_LT(size, 13);
    EXPECT_GE(size, 9);
    EXPECT_EQ(DataHqComponent::fittedSize(QString(200, QChar(u'宽')), 100, 20), 8);
}

TEST_F(HqFixture, DrawsHighlightAndBandByKind) {
    const int f = 21;
    // Before the first snapshot: frame lines and the highlight only.
    panel->singleClick(*panel->myTableView(), 9);
    QImage image = render();
    // Row 9 is the book's last and stands right above the seven band rows, so the strip starts at
    // 410 - 147 - 21 - 2 = 240. Blue has to fill nearly half of its 240 * 21 pixels.
    EXPECT_GT(probe::countColour(image, QRect(0, kH - 7 * f - f - 2, kW, f), QColor(0, 0, 255)), kW * 10);
    EXPECT_EQ(probe::inkIn(image, bandRow(6, 0, kW), Qt::black), 0);

    panel->showBase(stock());  // clears the highlight, draws the band
    image = render();
    EXPECT_EQ(probe::countColour(image, QRect(0, 0, kW, kH), QColor(0, 0, 255)), 0);
    EXPECT_GT(probe::countColour(image, bandRow(6, 0, 115), ChartTexts::red()), 0);  // 现价 red
    EXPECT_GT(probe::countColour(image, bandRow(2, 0, 115), ChartTexts::yellow()), 0);  // 总量 yellow

    panel->showBase(index(1));
    panel->singleClick(*panel->myTableView(), 3);
    image = render();
    EXPECT_EQ(probe::countColour(image, QRect(0, 0, kW, kH), QColor(0, 0, 255)), 0);  // no highlight on an index
    EXPECT_GT(probe::inkIn(image, bandRow(0), Qt::black), 0);
    // The index table stands on the band's one row; the band paints nothing above that row.
    EXPECT_EQ(panel->myTableViewforZS()->geometry().bottom() + 1, kH - f);
    // The table covers the panel's own painting, so it is hidden to show that nothing is drawn
    // beneath it.
    panel->myTableViewforZS()->hide();
    EXPECT_EQ(probe::inkIn(render(), bandRow(3), Qt::black), 0);  // only row 0 is used
}

}  // namespace
