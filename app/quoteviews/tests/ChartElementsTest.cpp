// The small pieces of the single-stock page: clock texts, the detail box, the cross-hair
// overlay, the tick list and the server clock.
#include "QuoteViewsHarness.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/CrossView.h"
#include "quoteviews/DataDetailComponent.h"
#include "quoteviews/DataTickComponent.h"
#include "quoteviews/GridCellFormat.h"
#include "quoteviews/ServerClock.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QFontMetricsF>
#include <QTableView>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace etrade;
namespace probe = platform::ui::test;

TEST(ChartTexts, MinutesBecomeTwoDigitClockTexts) {
    const std::pair<int, const char*> cases[] = {{570, "09:30"}, {600, "10:00"}, {785, "13:05"}, {0, "00:00"},
                                                 {545, "09:05"}, {780, "13:00"}, {485, "08:05"}, {899, "14:59"}};
    for (const auto& [minute, text] : cases) EXPECT_EQ(ChartTexts::getTimeFromMinute(minute), QString(text)) << minute;
}

TEST(ChartTexts, PricesFollowTheDecimalsAndColoursTheClose) {
    // The security's own decimals, as the quote list writes the same price.
    struct Case {
        float value;
        std::int32_t dataPre;
        const char* text;
    } cases[] = {
        {10.005f, 2, "10.01"}, {3.1f, 3, "3.100"}, {0.515f, 3, "0.515"},
        {27.9f, 1, "27.9"},    {4.0f, 0, "4"},     {1.2345f, 4, "1.2345"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChartTexts::priceText(c.value, c.dataPre), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(ChartTexts::priceText(c.value, c.dataPre).toStdString(),
                  GridCellFormat::priceText(c.value, c.dataPre))
            << c.text;
    }
    // A change in percent is no price: two decimals, as the list and the company pages write
    // it, for a B share or a fund priced to the li too.
    const std::pair<double, const char*> percents[] = {
        {-0.3874, "-0.39%"}, {1.877, "1.88%"}, {10.0, "10.00%"}, {0.0, "0.00%"}};
    for (const auto& [value, text] : percents) EXPECT_EQ(ChartTexts::percentText(value), QString::fromLatin1(text));
    EXPECT_EQ(ChartTexts::priceColour(10.01, 10), ChartTexts::red());
    EXPECT_EQ(ChartTexts::priceColour(9.99, 10), ChartTexts::green());
    EXPECT_EQ(ChartTexts::priceColour(10, 10), ChartTexts::white());
    EXPECT_EQ(ChartTexts::priceColour(0.01, 0), ChartTexts::red());  // a close of 0 makes every price red
}

TEST(ChartTexts, AxisLabelsShareOneUnitAndFormat) {
    struct Case {
        const char* name;
        std::vector<double> values;
        int decimals, smallestUnit;
        std::vector<const char*> labels;
    } cases[] = {
        // Volume totals, negative and far beyond the digits a label holds.
        {"tens of millions", {12345678, -13072323, -38490324}, 2, 0, {"1235万", "-1307万", "-3849万"}},
        {"past 亿", {102000000, 16479780, -69040440}, 2, 0, {"1.02亿", "0.16亿", "-0.69亿"}},
        {"tens of 亿", {5000000000.0, -9341095000.0, -23682190000.0}, 2, 0, {"50.0亿", "-93.4亿", "-236.8亿"}},
        {"yearly", {1200000000, -2140449024, -5480898048.0}, 3, 0, {"12.00亿", "-21.40亿", "-54.81亿"}},
        {"万亿", {-2.53e13, 0}, 2, 0, {"-25.3万亿", "0.0万亿"}},
        // Rounding that carries into another digit takes the next unit.
        {"carry", {99999.6, 0}, 2, 0, {"10.00万", "0.00万"}},
        {"five digits", {99999.4, -512.25}, 2, 0, {"99999", "-512"}},
        // Small lines keep the decimals they are given, as far as they fit.
        {"thousandths", {0.0124, 0, -0.0124}, 4, 0, {"0.0124", "0.0000", "-0.0124"}},
        {"percent", {100, 50, 0}, 2, 0, {"100.00", "50.00", "0.00"}},
        {"thousands", {1234.567, 617.2835, 0}, 3, 0, {"1234.6", "617.3", "0.0"}},
        {"no minus zero", {0.001, -0.001}, 2, 0, {"0.00", "0.00"}},
        // Amounts in yuan start at 万.
        {"amounts", {30000000, 60000000, 150000000}, 0, 1, {"0.30亿", "0.60亿", "1.50亿"}},
        {"whole amounts", {3300000, 16500000}, 0, 1, {"330万", "1650万"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList got = ChartTexts::axisTexts(c.values, c.decimals, 5, c.smallestUnit);
        ASSERT_EQ(got.size(), static_cast<qsizetype>(c.labels.size()));
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ(got[static_cast<qsizetype>(i)].toStdString(), c.labels[i]);
    }
}

// ---- Detail box ----

using quoteviewstest::minute;

TEST(DataDetailComponent, ValuesAndColoursOfAStockMinute) {
    platform::ui::test::app();
    DataDetailComponent box(QRectF(0, 0, 60, 280));
    EXPECT_TRUE(box.valueRows().empty());  // titles only until a minute is shown
    box.showDetail(minute(571, 10.5f, 9.9f, 20), false, 2, 10.0f);
    const auto rows = box.valueRows();
    ASSERT_EQ(rows.size(), 7u);
    const std::pair<const char*, QColor> expected[] = {
        {"09:31", ChartTexts::white()},  {"10.50", ChartTexts::red()}, {"9.90", ChartTexts::green()},
        {"0.50", ChartTexts::red()},     {"5.00%", ChartTexts::red()}, {"20", ChartTexts::yellow()},
        {"2.1万", ChartTexts::yellow()},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, QString::fromUtf8(expected[i].first)) << i;
        EXPECT_EQ(rows[i].colour, expected[i].second) << i;
        EXPECT_EQ(rows[i].fromTop, 40.0 * double(i + 1));
    }
}

TEST(DataDetailComponent, AmountsAtTheTenThousandEdgeAndIndexVolumes) {
    platform::ui::test::app();
    DataDetailComponent box(QRectF(0, 0, 60, 280));
    struct Case {
        std::int32_t vol;
        float price;
        const char* amount;
    };
    // 10000 keeps the plain form; 10000.5 goes to units of ten thousand.
    const Case cases[] = {{100, 1.0f, "10000.0"}, {1, 100.005f, "1.0万"}, {0, 5.0f, "0.0"}};
    for (const Case& c : cases) {
        box.showDetail(minute(600, c.price, c.price, c.vol), false, 3, c.price);
        EXPECT_EQ(box.valueRows().back().text, QString::fromUtf8(c.amount)) << c.vol;
        EXPECT_EQ(box.valueRows()[1].colour, ChartTexts::white());
    }
    box.showDetail(minute(600, 3000.0f, 2990.0f, 123456), true, 2, 3010.0f);
    const auto rows = box.valueRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.back().text, QStringLiteral("1234万"));
    EXPECT_EQ(rows[1].colour, ChartTexts::green());
    EXPECT_EQ(rows[3].text, QStringLiteral("-10.00"));
    // An index's amount (hundreds of yuan) below 万 reads in yuan as a stock's does: a minute
    // without trade shows 0.0.
    const std::pair<std::int32_t, const char*> indexAmounts[] = {
        {0, "0.0"}, {37, "3700.0"}, {100, "10000.0"}, {101, "1万"}, {250000, "2500万"}};
    for (const auto& [amount, text] : indexAmounts) {
        box.showDetail(minute(600, 3000.0f, 2990.0f, amount), true, 2, 3010.0f);
        EXPECT_EQ(box.valueRows().back().text, QString::fromUtf8(text)) << amount;
    }
}

TEST(DataDetailComponent, DrawsTheRedFrameAndTheValues) {
    platform::ui::test::app();
    DataDetailComponent box(QRectF(0, 0, 60, 280));
    box.showDetail(minute(571, 10.5f, 9.9f, 20), false, 2, 10.0f);
    const QImage image = box.grab().toImage();
    EXPECT_GT(probe::countColour(image, QRect(0, 0, 60, 280), ChartTexts::red()), 300);  // frame and red texts
    EXPECT_GT(probe::countColour(image, QRect(0, 0, 60, 280), ChartTexts::yellow()), 0);
    EXPECT_GT(probe::countColour(image, QRect(0, 0, 60, 280), ChartTexts::green()), 0);
}

// ---- Cross-hair ----

TEST(CrossView, DrawsOnlyWhenShownInAKnownLayout) {
    platform::ui::test::app();
    QWidget host;
    host.resize(300, 200);
    host.setStyleSheet(QStringLiteral("background: black"));
    CrossView cross(QRectF(0, 0, 300, 200), 10, &host);
    cross.titleHeight = 40;
    cross.xPos = 150;
    cross.yPos = 100;
    struct Case {
        bool show;
        int type;
        bool drawn;
    };
    for (const Case& c : {Case{false, 1, false}, Case{true, 3, false}, Case{true, 1, true}}) {
        cross.showFlag = c.show;
        cross.typeFlag = c.type;
        const QImage image = host.grab().toImage();
        const int white = probe::countColour(image, image.rect(), Qt::white);
        EXPECT_EQ(white > 0, c.drawn) << c.show << " " << c.type;
    }
    // Intraday layout: 60 points free on each side, the vertical line from 17 up to the title.
    const QImage image = host.grab().toImage();
    EXPECT_EQ(image.pixelColor(59, 100), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(150, 200 - 20), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(150, 200 - 10), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(150, 20), QColor(Qt::white));
}

// ---- Tick list ----

TickInfo tick(std::int32_t minuteOfDay, float price, std::int32_t vol, std::int32_t inOut, std::int32_t ph = 0) {
    TickInfo t;
    t.minute = minuteOfDay;
    t.nowPrice = price;
    t.nowVol = vol;
    t.inOutFlag = inOut;
    t.nphflag = ph;
    return t;
}

TEST(DataTickComponent, ShowNumFollowsTheHeight) {
    platform::ui::test::app();
    DataTickComponent list(QRectF(0, 0, 240, 100), nullptr);
    const std::pair<double, int> cases[] = {{82, 2}, {41, 1}, {81, 1}, {0, 1}, {222, 9}};
    for (const auto& [height, num] : cases) {
        list.setFrame(QRectF(0, 0, 240, height), 600);
        EXPECT_EQ(list.showNum, num) << height;
    }
}

// A row the list shows at all, it shows whole: at a height where one row asked for has only
// part of its room (a shrunk page), it is not drawn cut through its figures.
TEST(DataTickComponent, EveryRowShownIsWhole) {
    platform::ui::test::app();
    QWidget host;
    host.resize(240, 600);
    DataTickComponent list(QRectF(0, 0, 240, 100), nullptr, &host);
    host.show();
    for (double height : {20.0, 29.0, 30.5, 38.0, 41.0, 50.0, 70.0, 82.0, 99.0, 222.0}) {
        SCOPED_TRACE(height);
        list.setFrame(QRectF(0, 0, 240, height), 600);
        std::vector<TickInfo> ticks;
        for (int i = 0; i < std::max(list.showNum, 3); ++i) ticks.push_back(tick(570 + i, 10, 100, 0));
        list.showTable(ticks);
        const QTableView* table = list.myTableView();
        const int room = table->viewport()->height();
        int whole = 0;
        for (int row = 0; row < list.numberOfRows(); ++row) {
            const int top = table->rowViewportPosition(row);
            if (top >= room) continue;  // below the list: not drawn
            EXPECT_LE(top + DataTickComponent::kRowHeight, room) << "row " << row << " cut";
            ++whole;
        }
        // The room above the red line holds no more whole rows than those shown.
        EXPECT_EQ(whole, std::min(list.numberOfRows(), static_cast<int>(std::max(0.0, height - 19) / 20)));
    }
}

TEST(DataTickComponent, RowsOfAStock) {
    platform::ui::test::app();
    DataTickComponent list(QRectF(0, 0, 240, 300), nullptr);
    list.closep = 10;
    list.dataPre = 2;
    list.m_tickData = {tick(570, 10.1f, 300, 0), tick(571, 9.9f, 5, 1), tick(572, 10, 7, 2, 1), tick(573, 10, 7, 2)};
    EXPECT_EQ(list.numberOfRows(), 4);
    EXPECT_EQ(list.cellText(0, DataTickComponent::kTime), QString());  // blank until shown
    list.showTable(list.m_tickData);
    EXPECT_EQ(list.myTableView()->model()->rowCount(), 4);
    struct Case {
        int row;
        const char* time;
        const char* price;
        const char* vol;
        const char* flag;
        QColor priceColour;
        QColor flagColour;
    };
    const Case cases[] = {
        {0, "09:30", "10.10", "300", "B", ChartTexts::red(), ChartTexts::red()},
        {1, "09:31", "9.90", "5", "S", ChartTexts::green(), ChartTexts::green()},
        {2, "09:32", "10.00", "7", "P", ChartTexts::white(), ChartTexts::white()},
        {3, "09:33", "10.00", "7", "", ChartTexts::white(), ChartTexts::white()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(list.cellText(c.row, DataTickComponent::kTime), QString(c.time));
        EXPECT_EQ(list.cellText(c.row, DataTickComponent::kPrice), QString(c.price));
        EXPECT_EQ(list.cellText(c.row, DataTickComponent::kVol), QString(c.vol));
        EXPECT_EQ(list.cellText(c.row, DataTickComponent::kFlag), QString(c.flag));
        EXPECT_EQ(list.cellColour(c.row, DataTickComponent::kPrice), c.priceColour);
        EXPECT_EQ(list.cellColour(c.row, DataTickComponent::kFlag), c.flagColour);
        EXPECT_EQ(list.cellColour(c.row, DataTickComponent::kVol), ChartTexts::yellow());
        EXPECT_EQ(list.myTableView()->model()->index(c.row, DataTickComponent::kTime).data().toString(),
                  QString(c.time));
    }
    EXPECT_EQ(list.cellText(4, DataTickComponent::kTime), QString());  // beyond the ticks
    list.dataPre = 3;
    EXPECT_EQ(list.cellText(0, DataTickComponent::kPrice), QStringLiteral("10.100"));
    list.showFlag = false;
    EXPECT_EQ(list.numberOfRows(), 4);  // rows stay, blank
    EXPECT_EQ(list.cellText(0, DataTickComponent::kPrice), QString());
}

TEST(DataTickComponent, IndexVolumesInTenThousandsAndHundredMillions) {
    platform::ui::test::app();
    DataTickComponent list(QRectF(0, 0, 240, 300), nullptr);
    list.zsFlag = true;
    const std::pair<std::int32_t, const char*> cases[] = {
        {100, "10000"},     {101, "1万"}, {999999, "9999万"},       {1000000, "100000000"},
        {1000001, "1.0亿"}, {50, "5000"}, {2147483647, "2147.5亿"},
    };
    std::vector<TickInfo> ticks;
    for (const auto& c : cases) ticks.push_back(tick(600, 3000, c.first, 0));
    list.showTable(ticks);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(list.cellText(int(i), DataTickComponent::kVol), QString::fromUtf8(cases[i].second)) << cases[i].first;
        EXPECT_EQ(list.cellText(int(i), DataTickComponent::kFlag), QString());  // no marks on an index
        EXPECT_FALSE(list.cellColour(int(i), DataTickComponent::kFlag).has_value());
    }
}

// The price column fits the widest price held by the cell font's measure, so that no price is
// cut ("12688.…"); the other columns keep their widths and all four stay within the table.
TEST(DataTickComponent, PricesOfFiveAndSixDigitsFitTheirColumn) {
    platform::ui::test::app();
    DataTickComponent list(QRectF(0, 0, 240, 300), nullptr);
    const QFontMetricsF metrics(DataTickComponent::cellFont());
    std::vector<int> others;
    others.reserve(DataTickComponent::kColumnCount);
    for (int col = 0; col < DataTickComponent::kColumnCount; ++col)
        others.push_back(list.myTableView()->columnWidth(col));
    struct Case {
        bool index;
        std::int32_t dataPre;
        std::vector<float> prices;
        const char* widest;  // the last price
    };
    const Case cases[] = {
        {true, 2, {12687.5f, 12688.12f}, "12688.12"}, {true, 2, {123456.78f}, "123456.78"},
        {false, 3, {9.5f, 12345.678f}, "12345.678"},  {false, 2, {654321.5f}, "654321.50"},
        {false, 2, {9.99f, 10.05f}, "10.05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widest);
        list.zsFlag = c.index;
        list.dataPre = c.dataPre;
        std::vector<TickInfo> ticks;
        for (float p : c.prices) ticks.push_back(tick(600, p, 100, 0));
        list.showTable(ticks);
        const QTableView& table = *list.myTableView();
        const int column = table.columnWidth(DataTickComponent::kPrice);
        const double room = column - ChartTexts::cellMargins(table);
        for (int row = 0; row < list.numberOfRows(); ++row) {
            const QString text = list.cellText(row, DataTickComponent::kPrice);
            EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, room), text);
        }
        EXPECT_EQ(list.cellText(int(c.prices.size()) - 1, DataTickComponent::kPrice), QString::fromLatin1(c.widest));
        EXPECT_GE(column, DataTickComponent::kColumnWidths[DataTickComponent::kPrice]);
        int all = 0;
        for (int col = 0; col < DataTickComponent::kColumnCount; ++col) {
            if (col != DataTickComponent::kPrice) {
                EXPECT_EQ(table.columnWidth(col), others[std::size_t(col)]);
            }
            all += table.columnWidth(col);
        }
        EXPECT_LE(all, table.width());
    }
    // Small prices again: the column is back to its own width.
    EXPECT_EQ(list.myTableView()->columnWidth(DataTickComponent::kPrice),
              DataTickComponent::kColumnWidths[DataTickComponent::kPrice]);
}

// ---- Server clock ----

TEST(ServerClock, CarriesEveryComponentOnTheCalendar) {
    struct Case {
        int y, mo, d, h, mi, s;
        ClockOffsets o;
        std::int32_t date, hour, minute;
    };
    const Case cases[] = {
        // Plain offsets.
        {2026, 3, 10, 9, 31, 0, {0, 0, 0, 0, 0, 0}, 20260310, 9, 31},
        // Seconds over 59 carry into the minute, the minute into the hour.
        {2026, 3, 10, 9, 59, 30, {0, 0, 0, 0, 0, 30}, 20260310, 10, 0},
        // New Year: the local clock is one minute before midnight, the server one after.
        {2026, 12, 31, 23, 59, 30, {0, 0, 0, 0, 1, 0}, 20270101, 0, 0},
        // An offset measured across New Year: server year +1, month -11, day -30.
        {2026, 12, 31, 10, 0, 0, {1, -11, -30, 0, 0, 0}, 20270101, 10, 0},
        // A day offset past a month end, a negative hour offset before midnight.
        {2026, 2, 28, 9, 0, 0, {0, 0, 1, 0, 0, 0}, 20260301, 9, 0},
        {2026, 3, 1, 1, 0, 0, {0, 0, 0, -2, 0, 0}, 20260228, 23, 0},
        // The lunch break is an ordinary clock time.
        {2026, 6, 5, 11, 45, 0, {0, 0, 0, 0, 0, 0}, 20260605, 11, 45},
    };
    for (const Case& c : cases) {
        const auto t = ServerClock::serverTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.o);
        EXPECT_EQ(t.date, c.date) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(t.hour, c.hour) << c.date;
        EXPECT_EQ(t.minute, c.minute) << c.date;
    }
}

}  // namespace
