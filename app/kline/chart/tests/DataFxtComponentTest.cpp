// The K-line chart: layout, data window, averages, scale, drawing, keys, mouse, older bars
// and the live bar.
#include "kline/chart/DataFxtComponent.h"
#include "kline/chart/DataFxtDetailComponent.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quote/CombDataCodec.h"
#include "quote/EGetData.h"
#include "ui/Alert.h"
#include "ui/Fonts.h"
#include "ui/StringDrawing.h"
#include "uikit/OperProcessDelegate.h"
#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>

namespace {

using namespace etrade;
namespace probe = platform::ui::test;

class FakePage : public DataFXTDelegate {
public:
    void changeFXTPara() override { ++reloads; }
    void getMoreFXTData() override { ++older; }
    int reloads = 0;
    int older = 0;
};

class RecordingPageTypes : public OperProcessDelegate {
public:
    void getHQProcess(const std::string&, std::int32_t, std::int32_t typeID, std::int32_t, std::int32_t) override {
        types.push_back(typeID);
    }
    std::vector<std::int32_t> types;
};

Analyse_Unit bar(std::int32_t date, float open, float close, std::int32_t volume = 1000, std::int32_t time = 0) {
    Analyse_Unit b;
    b.date = date;
    b.time = time;
    b.openp = open;
    b.closep = close;
    b.highp = std::max(open, close) + 0.1f;
    b.lowp = std::min(open, close) - 0.1f;
    b.volumn = volume;
    b.amount = static_cast<float>(volume) * close;
    return b;
}

// n daily bars of a slow saw around 10.
std::vector<Analyse_Unit> series(int n, std::int32_t firstDate = 20240101) {
    std::vector<Analyse_Unit> out;
    for (int i = 0; i < n; ++i) {
        const float open = 10 + static_cast<float>(i % 7) / 10;
        out.push_back(bar(firstDate + i, open, open + (i % 3 == 0 ? 0.2f : i % 3 == 1 ? -0.2f : 0), 1000 + 10 * i));
    }
    return out;
}

SinHqInfo stockQuote(std::int32_t dataPre = 2) {
    SinHqInfo q;
    q.gpcode = "600000";
    q.gpname = "浦发银行";
    q.dataPre = dataPre;
    q.closeP = 10;
    q.ActiveCapital = 100000;
    return q;
}

class FxtFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::test::app();
        make(800, 600);
    }
    void make(int w, int h) {
        delete chart;
        host.resize(w, h);
        chart = new DataFxtComponent(QRectF(0, 0, w, h), &hub, &host);
        chart->setMyDelegate(&page);
        chart->setOperProcessDelegate(&process);
    }
    void key(int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        chart->dealKeyBoardEvent(&e);
    }
    void load(int n) {
        chart->setM_ReadNum(0);
        chart->showAnalyse(series(n), stockQuote());
    }

    platform::MainLoop loop{std::make_shared<platform::FakeClock>()};
    EGetData hub{nullptr, nullptr, loop};
    QWidget host;
    DataFxtComponent* chart = nullptr;
    FakePage page;
    RecordingPageTypes process;
};

void expectRect(const QRectF& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 0.01);
    EXPECT_NEAR(r.y(), y, 0.01);
    EXPECT_NEAR(r.width(), w, 0.01);
    EXPECT_NEAR(r.height(), h, 0.01);
}

TEST_F(FxtFixture, LayoutOfTheWorkedExampleAndTheDefaults) {
    EXPECT_FLOAT_EQ(chart->drawWidth, 750);
    EXPECT_NEAR(chart->m_fPerUnitHeight, 50.3, 1e-4);
    EXPECT_FLOAT_EQ(chart->perSecHeight, 47.5f);
    expectRect(chart->kLineRect, 0, 258.2, 750, 301.8);
    expectRect(chart->volRect, 0, 137.6, 750, 120.6);
    expectRect(chart->zbRect, 0, 17, 750, 120.6);
    expectRect(chart->leftDetailRect, 0, 340, 140, 220);
    expectRect(chart->rightDetailRect, 610, 340, 140, 220);
    EXPECT_EQ(chart->fxtCross()->btmRect, chart->zbRect);
    EXPECT_EQ(chart->periodIndex(), 4);
    EXPECT_EQ(chart->zbIndex, 0);
    EXPECT_EQ(chart->m_PerReadNum(), 280);
    chart->setFrame(QRectF(0, 0, 800, 400), 400);
    EXPECT_EQ(chart->fxtCross()->topRect, chart->kLineRect);
    EXPECT_NEAR(chart->kLineRect.y() + chart->kLineRect.height(), 400 - 40, 0.01);
    EXPECT_NEAR(chart->kLineRect.height(), 3 * (chart->volRect.height() - 20), 0.01);
}

TEST_F(FxtFixture, PeriodTitlesIncludingTheYearlyCode) {
    EXPECT_EQ(DataFxtComponent::periodTitle(4, QStringLiteral("浦发")), QStringLiteral("浦发(日线)"));
    EXPECT_EQ(DataFxtComponent::periodTitle(11, QStringLiteral("浦发")), QStringLiteral("浦发(年线)"));
    EXPECT_EQ(DataFxtComponent::periodTitle(0, QStringLiteral("A")), QStringLiteral("A(5分钟)"));
    for (int p : {7, 8, 9, 10, -1}) EXPECT_TRUE(DataFxtComponent::periodTitle(p, QStringLiteral("A")).isEmpty());
}

TEST_F(FxtFixture, WindowAndPitchCases) {
    struct Case {
        int width;
        int bars;
        int drawNum, leftNum, cursor;
        float dPer, width_, distance;
    };
    const Case cases[] = {
        {500, 3, 3, 0, 2, 45, 24.75f, 20.25f},  // few bars: pitch of ten
        {800, 300, 50, 250, 299, 15, 8.25f, 6.75f},
        {1050, 10, 10, 0, 9, 54, 29.7f, 24.3f},  // capped
    };
    for (const Case& c : cases) {
        make(c.width, 600);
        load(c.bars);
        EXPECT_EQ(chart->m_DrawNum, c.drawNum) << c.bars;
        EXPECT_EQ(chart->m_LeftNum, c.leftNum) << c.bars;
        EXPECT_EQ(chart->cursor, c.cursor) << c.bars;
        EXPECT_NEAR(chart->dPer, c.dPer, 1e-4) << c.bars;
        EXPECT_NEAR(chart->m_dWidth, c.width_, 1e-4) << c.bars;
        EXPECT_NEAR(chart->m_dDistance, c.distance, 1e-4) << c.bars;
    }
    make(1024, 600);
    load(600);
    chart->m_LeftNum = 0;
    chart->m_DrawNum = 600;
    chart->calDataEx();
    EXPECT_NEAR(chart->dPer, 974.0f / 600, 1e-5);
    EXPECT_NEAR(chart->m_dWidth, 974.0f / 600 - 1, 1e-5);
    EXPECT_FLOAT_EQ(chart->m_dDistance, 1);
    chart->m_LeftNum = 580;
    chart->m_DrawNum = 50;
    chart->calDataEx();
    EXPECT_EQ(chart->m_DrawNum, 20);
    // Empty: no window, cursor -1.
    load(0);
    EXPECT_EQ(chart->m_DrawNum, 0);
    EXPECT_EQ(chart->cursor, -1);
}

TEST_F(FxtFixture, SecondSeriesWithoutResetKeepsBarsAndMovesTheWindowBack) {
    load(300);
    chart->m_LeftNum = 10;
    chart->showAnalyse(series(5), stockQuote());
    EXPECT_EQ(chart->m_AnalyseData.size(), 300u);
    EXPECT_EQ(chart->m_LeftNum, 250);
}

TEST_F(FxtFixture, AveragesStartAtTheirBarsAndVolumesCarryTheirOwn) {
    load(70);
    const auto& b = chart->m_AnalyseData;
    float sum5 = 0, sum10 = 0, sum60 = 0;
    for (int i = 0; i < 5; ++i) sum5 += b[i].closep;
    for (int i = 0; i < 10; ++i) sum10 += b[i].closep;
    for (int i = 0; i < 60; ++i) sum60 += b[i].closep;
    EXPECT_FLOAT_EQ(b[3].maFive, kMissingAverage);
    EXPECT_NEAR(b[4].maFive, sum5 / 5, 1e-5);
    EXPECT_FLOAT_EQ(b[8].maTen, kMissingAverage);
    EXPECT_NEAR(b[9].maTen, sum10 / 10, 1e-5);
    EXPECT_FLOAT_EQ(b[18].maTwn, kMissingAverage);
    EXPECT_FLOAT_EQ(b[58].maSxn, kMissingAverage);
    EXPECT_NEAR(b[59].maSxn, sum60 / 60, 1e-4);
    const auto& z = chart->zb.m_ZbData;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(z[i].vol_Five, static_cast<float>(b[i].volumn));
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(z[i].vol_Ten, static_cast<float>(b[i].volumn));
    EXPECT_FLOAT_EQ(z[4].vol_Five, (1000 + 1010 + 1020 + 1030 + 1040) / 5.0f);
}

TEST_F(FxtFixture, VerticalMappingEdgeCases) {
    const float u = chart->m_fPerUnitHeight;
    chart->m_MaxVol = 0;
    EXPECT_FLOAT_EQ(chart->getYPos(12345, 0), 2 * u);
    chart->zb.m_MaxZb = chart->zb.m_MinZb = 3;
    EXPECT_FLOAT_EQ(chart->getZBYPos(0.5f, 1), 3 * u);
    EXPECT_FLOAT_EQ(chart->getZBYPos(0, 1), -u);
    EXPECT_FLOAT_EQ(chart->getZBYPos(-1, 1), -u);
    EXPECT_FLOAT_EQ(chart->getZBYPos(7, 2), -2 * u);
    EXPECT_FLOAT_EQ(chart->getZBYPos(7, 0), 0);
    chart->zb.m_MaxZb = 2;
    chart->zb.m_MinZb = -2;
    EXPECT_FLOAT_EQ(chart->getZBYPos(2, 1), 2 * u);
    EXPECT_FLOAT_EQ(chart->getZBYPos(-2, 2), 0);
    load(60);
    const float top = chart->viewHeight - 2 * chart->titleHeight;
    EXPECT_FLOAT_EQ(chart->getYPos(chart->m_MaxPrice, 1), top);
    EXPECT_NEAR(chart->getYPos(chart->m_MinPrice, 1), top - 6 * u, 1e-3);
}

TEST_F(FxtFixture, ScaleOfTheWindowAndVolumeUnits) {
    load(60);
    const auto& b = chart->m_AnalyseData;
    float hi = 0, lo = 1e9f;
    for (int i = 10; i < 60; ++i) hi = std::max(hi, b[i].highp), lo = std::min(lo, b[i].lowp);
    EXPECT_GE(chart->m_MaxPrice, hi);
    EXPECT_LE(chart->m_MinPrice, lo);
    EXPECT_EQ(chart->m_MaxVol, static_cast<std::int64_t>((1000 + 590) * 1.01));
    EXPECT_FLOAT_EQ(chart->fVolUnit, 10);
    // Past the bars: zero scale, extremes and unit unchanged.
    chart->m_LeftNum = 100;
    const int maxIndex = chart->m_MaxIndex;
    chart->calIt();
    EXPECT_EQ(chart->m_MaxPrice, 0);
    EXPECT_EQ(chart->m_MaxVol, 0);
    EXPECT_EQ(chart->m_MaxIndex, maxIndex);
    EXPECT_FLOAT_EQ(chart->fVolUnit, 10);
}

TEST_F(FxtFixture, TheScaleFitsTheVisibleBarsOfAShortPeriod) {
    // Five-minute bars moving a few cents around 30: the window's bars must fill the price
    // area, not a band in its middle.
    std::vector<Analyse_Unit> bars;
    for (int i = 0; i < 60; ++i) {
        const float open = 30 + 0.01f * static_cast<float>(i % 9);
        bars.push_back(bar(20261211, open, open + (i % 2 ? 0.03f : -0.02f), 4000, 575 + 5 * i));
    }
    chart->setM_ReadNum(0);
    chart->showAnalyse(bars, stockQuote());
    chart->setZbIndex(1);  // KDJ
    float hi = 0, lo = 1e9f;
    for (int i = chart->m_LeftNum; i < chart->m_LeftNum + chart->m_DrawNum; ++i) {
        const Analyse_Unit& b = chart->m_AnalyseData[static_cast<std::size_t>(i)];
        hi = std::max({hi, b.highp, i >= 5 ? b.maFive : hi, i >= 10 ? b.maTen : hi, i >= 20 ? b.maTwn : hi});
        lo = std::min({lo, b.lowp, i >= 5 ? b.maFive : lo, i >= 10 ? b.maTen : lo, i >= 20 ? b.maTwn : lo});
    }
    const double area = chart->m_fPerUnitHeight * 6;
    const double top = chart->getYPos(hi, 1), bottom = chart->getYPos(lo, 1);
    const double areaTop = chart->kLineRect.y() + chart->kLineRect.height();
    // The bars and averages span at least four fifths of the area, with room at both ends.
    EXPECT_GE(top - bottom, area * 0.8);
    EXPECT_LT(top, areaTop);
    EXPECT_GT(bottom, chart->kLineRect.y());
    EXPECT_NEAR(areaTop - top, bottom - chart->kLineRect.y(), 1.0);
    // A flat window still has a scale around its price.
    std::vector<Analyse_Unit> flat(20, bar(20261211, 30, 30));
    for (auto& b : flat) b.highp = b.lowp = 30;
    chart->setM_ReadNum(0);
    chart->showAnalyse(flat, stockQuote());
    EXPECT_GT(chart->m_MaxPrice, 30);
    EXPECT_LT(chart->m_MinPrice, 30);
}

TEST_F(FxtFixture, AxisTextsForVolumeRangesAndMacd) {
    load(10);
    struct Case {
        std::int64_t maxVol;
        const char *top, *half, *unit;
    };
    const Case cases[] = {{999900, "9999", "5000", "X1"},
                          {10000000, "10000", "5000", "X10"},
                          {2147483647, "21475", "10737", "X1000"},
                          {std::int64_t{3} << 32, "128849", "64425", "X1000"}};
    for (const Case& c : cases) {
        chart->m_MaxVol = c.maxVol;
        const auto t = chart->axisTexts();
        EXPECT_EQ(t[6], QString::fromLatin1(c.top)) << c.maxVol;
        EXPECT_EQ(t[7], QString::fromLatin1(c.half)) << c.maxVol;
        EXPECT_EQ(t[8], QString::fromLatin1(c.unit)) << c.maxVol;
    }
}

TEST_F(FxtFixture, IndicatorsKeepAtLeastThePriceDecimals) {
    // A fund at about half a yuan (510050, three decimals): its MACD lines are thousandths,
    // which two decimals would read as 0.00 and -0.00.
    std::vector<Analyse_Unit> bars;
    for (int i = 0; i < 60; ++i) {
        const float open = 0.5f + static_cast<float>(i % 7) * 0.003f;
        bars.push_back(bar(20240101 + i, open, open + (i % 2 == 0 ? 0.004f : -0.004f), 449588 + i));
        bars.back().highp = std::max(bars.back().openp, bars.back().closep) + 0.002f;
        bars.back().lowp = std::min(bars.back().openp, bars.back().closep) - 0.002f;
    }
    struct Case {
        const char* name;
        std::int32_t dataPre;
        int decimals;
    };
    const Case cases[] = {{"fund in thousandths", 3, 3}, {"stock", 2, 2}, {"in tenths", 1, 2}, {"finer", 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinHqInfo q = stockQuote(c.dataPre);
        q.closeP = 0.5f;
        chart->setM_ReadNum(0);
        chart->showAnalyse(bars, q);
        const auto cursor = static_cast<std::size_t>(chart->cursor);
        const zb_Unit& z = chart->zb.m_ZbData[cursor];
        const float lines[] = {z.macd_DIF, z.macd_DEF, z.macd_MACD};
        const char* const labels[] = {"DIF:", "DEA:", "MACD:"};
        bool someNonZero = false;
        for (std::size_t f = 0; f < 3; ++f) {
            const QString caption = chart->indicatorCaption(cursor, f);
            ASSERT_TRUE(caption.startsWith(QLatin1String(labels[f]))) << caption.toStdString();
            const QString value = caption.mid(static_cast<qsizetype>(std::strlen(labels[f])));
            EXPECT_EQ(value.size() - value.indexOf(QLatin1Char('.')) - 1, c.decimals) << value.toStdString();
            EXPECT_NEAR(value.toDouble(), lines[f], 0.5 * std::pow(10.0, -c.decimals) + 1e-9);
            EXPECT_FALSE(value.startsWith(QLatin1String("-0.")) && value.toDouble() == 0) << value.toStdString();
            someNonZero = someNonZero || value.toDouble() != 0;
        }
        if (c.decimals >= 3) {
            EXPECT_TRUE(someNonZero);  // thousandths show
        }
        // The axis: the top, 0 and the bottom of the indicator's range.
        chart->zb.m_MaxZb = 0.0124f;
        const auto t = chart->axisTexts();
        EXPECT_EQ(t[9], QString::number(0.0124, 'f', c.decimals));
        EXPECT_EQ(t[10], QString::number(0.0, 'f', c.decimals));
        EXPECT_EQ(t[11], QString::number(-0.0124, 'f', c.decimals));
        // Volumes are whole hands.
        EXPECT_EQ(chart->volumeCaptions()[0], QStringLiteral("VOL:%1").arg((449588 + 59) / 100));
    }
    chart->setZbIndex(5);  // OBV counts shares: whole as well
    EXPECT_FALSE(chart->indicatorCaption(static_cast<std::size_t>(chart->cursor), 0).contains(QLatin1Char('.')));
}

TEST_F(FxtFixture, IndicatorAxisLabelsFitTheirMarginInOneFormat) {
    load(60);
    struct Case {
        const char* name;
        int zbIndex;
        float maxZb, minZb;
        std::vector<const char*> labels;  // none: only the rules below
    };
    const Case cases[] = {
        {"OBV in tens of millions", 5, 12345678, -38490324, {"1235万", "-1307万", "-3849万"}},
        {"OBV across 亿", 5, 102000000, -69040440, {"1.02亿", "0.16亿", "-0.69亿"}},
        {"OBV of an index", 5, 5e9f, -23682190000.0f, {"50.0亿", "-93.4亿", "-236.8亿"}},
        {"OBV yearly", 5, 1200000000, -5480898048.0f, {"12.00亿", "-21.40亿", "-54.81亿"}},
        {"OBV below 万", 5, 9000, -4000, {"9000.0", "2500.0", "-4000.0"}},
        {"ASI of an index", 19, 12345.6f, -9876.5f, {}},
        {"CCI", 15, 245.5f, -312.25f, {}},
        {"MACD", 0, 123456.0f, 0, {}},
    };
    const QFontMetricsF metrics(platform::ui::Fonts::systemFont(11));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart->setZbIndex(c.zbIndex);
        chart->zb.m_MaxZb = c.maxZb;
        chart->zb.m_MinZb = c.minZb;
        const auto t = chart->axisTexts();
        for (std::size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(t[9 + i].toStdString(), c.labels[i]);
        // One unit and one number of decimals on the axis; each label fits the margin the
        // drawing gives it and reads as its value.
        const QString unit = t[9].mid(t[9].lastIndexOf(QRegularExpression(QStringLiteral("[0-9]"))) + 1);
        const double size = unit.isEmpty() ? 1 : unit == QStringLiteral("万") ? 1e4 : 1e8;
        const auto decimals = [](const QString& number) {
            const auto point = number.indexOf(QLatin1Char('.'));
            return point < 0 ? 0 : number.size() - point - 1;
        };
        const QString top = t[9].chopped(unit.size());
        for (int i = 9; i < 12; ++i) {
            const QString& label = t[static_cast<std::size_t>(i)];
            EXPECT_LE(metrics.horizontalAdvance(label), 47) << label.toStdString();
            ASSERT_TRUE(label.endsWith(unit)) << label.toStdString();
            const QString number = label.chopped(unit.size());
            EXPECT_EQ(decimals(number), decimals(top)) << label.toStdString();
            bool ok = false;
            const double read = number.toDouble(&ok) * size;
            ASSERT_TRUE(ok) << label.toStdString();
            const double value = c.zbIndex == 0 ? static_cast<double>(c.maxZb * static_cast<float>(10 - i))
                                                : c.maxZb - (static_cast<double>(c.maxZb) - c.minZb) * 0.5 * (i - 9);
            EXPECT_NEAR(read, value, 0.5 * std::pow(10.0, -decimals(number)) * size + 1e-9) << label.toStdString();
        }
    }
}

TEST_F(FxtFixture, PeriodKeysCycleAndAskThePageAgain) {
    load(60);
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        key(Qt::Key_BracketRight);
        seen.push_back(chart->periodIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{5, 6, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(page.reloads, 8);
    EXPECT_EQ(chart->m_ReadNum(), 0);
    chart->period = 0;
    key(Qt::Key_BracketLeft);
    EXPECT_EQ(chart->periodIndex(), 6);
    chart->period = 11;  // yearly steps back to monthly, never to a code that is no period
    key(Qt::Key_BracketLeft);
    EXPECT_EQ(chart->periodIndex(), 6);
    chart->moreFxtFlag = true;
    key(Qt::Key_F8);
    EXPECT_EQ(chart->periodIndex(), 0);
}

TEST_F(FxtFixture, AdjustmentChangeReloadsAndWarnsOfBackwardAdjustment) {
    platform::ui::ScriptedAlertSink alerts;
    load(10);
    chart->fqButton()->menu()->actions()[1]->trigger();  // 前复权
    EXPECT_EQ(chart->fqFlag(), 1);
    EXPECT_EQ(page.reloads, 1);
    EXPECT_TRUE(alerts.shown().empty());
    chart->fqButton()->menu()->actions()[2]->trigger();  // 后复权
    EXPECT_EQ(chart->fqFlag(), 2);
    EXPECT_EQ(page.reloads, 2);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_TRUE(alerts.shown()[0].text.startsWith(QStringLiteral("注意：当前操作将进行后复权")));
    EXPECT_EQ(chart->fqButton()->text(), QStringLiteral("后复权"));
    chart->setFqFlag(2);  // unchanged: no request, no alert
    chart->setFqFlag(5);
    EXPECT_EQ(page.reloads, 2);
    EXPECT_EQ(alerts.shown().size(), 1u);
}

TEST_F(FxtFixture, SelectorsChooseThePeriodAndTheIndicator) {
    load(60);
    const auto periods = chart->zqButton()->menu()->actions();
    ASSERT_EQ(periods.size(), 8);
    periods[7]->trigger();  // 年线 carries code 11
    EXPECT_EQ(chart->periodIndex(), 11);
    EXPECT_EQ(chart->m_ReadNum(), 0);
    EXPECT_EQ(page.reloads, 1);
    const auto indicators = chart->zbButton()->menu()->actions();
    ASSERT_EQ(indicators.size(), 21);
    EXPECT_EQ(indicators[20]->text(), QStringLiteral("SAR"));
    indicators[18]->trigger();
    EXPECT_EQ(chart->zbIndex, 18);
    EXPECT_EQ(page.reloads, 1);  // an indicator needs no request
}

TEST_F(FxtFixture, TheMenusTickTheChoiceInForce) {
    load(60);
    auto ticked = [](QMenu* menu) {
        Q_EMIT menu->aboutToShow();
        std::vector<int> out;
        const auto actions = menu->actions();
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i]->isChecked()) out.push_back(i);
        return out;
    };
    EXPECT_EQ(ticked(chart->zqButton()->menu()), std::vector<int>{4});  // 日线
    EXPECT_EQ(ticked(chart->zbButton()->menu()), std::vector<int>{0});  // MACD
    chart->zqButton()->menu()->actions()[7]->trigger();
    chart->zbButton()->menu()->actions()[1]->trigger();
    EXPECT_EQ(ticked(chart->zqButton()->menu()), std::vector<int>{7});
    EXPECT_EQ(ticked(chart->zbButton()->menu()), std::vector<int>{1});
    // A period changed by key is ticked too.
    key(Qt::Key_F8);
    EXPECT_EQ(ticked(chart->zqButton()->menu()), std::vector<int>{0});
}

TEST_F(FxtFixture, ArrowKeysScrollAndAskForOlderBars) {
    load(300);
    key(Qt::Key_Left);  // shows the cursor on the last visible bar
    EXPECT_TRUE(chart->fxtCross()->showFlag);
    EXPECT_EQ(chart->cursor, 299);
    key(Qt::Key_Right);  // newest bar: nothing
    EXPECT_EQ(chart->cursor, 299);
    key(Qt::Key_Left);
    EXPECT_EQ(chart->cursor, 298);
    // Cursor on the first visible bar with the window at 31: scrolls and asks.
    chart->m_LeftNum = 31;
    chart->cursor = 31;
    key(Qt::Key_Left);
    EXPECT_EQ(chart->m_LeftNum, 30);
    EXPECT_EQ(page.older, 1);
    // While older bars load the arrows do nothing.
    chart->moreFxtFlag = true;
    key(Qt::Key_Left);
    EXPECT_EQ(chart->m_LeftNum, 30);
    chart->moreFxtFlag = false;
    chart->cursor = 0;
    chart->m_LeftNum = 0;
    key(Qt::Key_Left);
    EXPECT_EQ(chart->cursor, 0);
}

TEST_F(FxtFixture, ZoomKeys) {
    load(300);
    chart->m_LeftNum = 50;
    chart->m_DrawNum = 50;
    key(Qt::Key_Down);
    EXPECT_EQ(chart->m_LeftNum, 30);
    EXPECT_EQ(chart->m_DrawNum, 70);
    EXPECT_EQ(page.older, 1);
    chart->isAllData = true;
    chart->m_LeftNum = 50;
    chart->m_DrawNum = 50;
    key(Qt::Key_Down);
    EXPECT_EQ(page.older, 1);
    EXPECT_NEAR(chart->dPer, 750.0f / 70, 1e-4);
    chart->m_LeftNum = 100;
    chart->m_DrawNum = 30;
    key(Qt::Key_Up);
    EXPECT_EQ(chart->m_DrawNum, 20);
    EXPECT_EQ(chart->m_LeftNum, 110);
    key(Qt::Key_Up);
    EXPECT_EQ(chart->m_DrawNum, 20);
    EXPECT_EQ(chart->m_LeftNum, 110);
}

TEST_F(FxtFixture, OlderBarsKeepTheCursorOnItsBar) {
    load(300);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    ASSERT_EQ(chart->cursor, 298);
    chart->moreFxtFlag = true;
    chart->updateKLine(series(280, 20000101));
    EXPECT_EQ(chart->cursor, 578);
    EXPECT_EQ(chart->m_ReadNum(), 580);
    EXPECT_EQ(chart->m_LeftNum, 530);
    EXPECT_FALSE(chart->moreFxtFlag);
    EXPECT_EQ(chart->m_AnalyseData.front().date, 20000101);
    chart->updateKLine({});
    EXPECT_EQ(chart->m_ReadNum(), 580);
}

TEST_F(FxtFixture, DailyAndWeeklyLiveMerges) {
    load(10);
    SinHqInfo q = stockQuote();
    q.nowP = 12;
    q.maxP = 12.5f;
    q.minP = 9.5f;
    q.volume = 700;
    q.amount = 5000;
    const auto before = chart->m_AnalyseData.back();
    EXPECT_TRUE(chart->refreshAnalyse(q, before.date + 1, 10, 0));  // yesterday's bar: unchanged
    EXPECT_EQ(chart->m_AnalyseData.back().closep, before.closep);
    EXPECT_TRUE(chart->refreshAnalyse(q, before.date, 10, 0));
    EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().closep, 12);
    EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().highp, 12.5f);
    EXPECT_EQ(chart->m_AnalyseData.back().volumn, 70000);
    // Weekly: differences since the last snapshot.
    chart->period = 5;
    q.volume = 800;
    q.amount = 6000;
    chart->refreshAnalyse(q, before.date, 10, 0);
    EXPECT_EQ(chart->m_AnalyseData.back().volumn, 70000 + 800 * 100);  // since the series arrived
    EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().amount, 5000 + 6000);
    q.volume = 850;
    chart->refreshAnalyse(q, before.date, 10, 0);
    EXPECT_EQ(chart->m_AnalyseData.back().volumn, 150000 + 50 * 100);  // since the last snapshot
    // Backward adjustment and loading leave the bars alone.
    chart->fq = 2;
    q.nowP = 20;
    chart->refreshAnalyse(q, before.date, 10, 0);
    EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().closep, 12);
}

// The number after a caption's label ("VOL5:190000000"), in hands.
double captionNumber(const QString& caption) { return caption.mid(caption.indexOf(QLatin1Char(':')) + 1).toDouble(); }

// A float figure of a true volume: within the float's own rounding of it.
void expectVolume(double figure, double trueValue, const char* what) {
    EXPECT_NEAR(figure, trueValue, trueValue * 2e-6) << what;
}

TEST_F(FxtFixture, YearlyBarsOfALargeStockKeepVolumesPastTwoToThe31) {
    // Twelve years of 10^10 shares and more, each close above the last, so OBV adds every
    // year from the second on. The yearly answer gives lots, which pass 2^31 once scaled to shares.
    constexpr std::int64_t kYear = 10'000'000'000;
    constexpr std::int64_t kStep = 1'000'000'000;
    std::vector<Analyse_Unit> years;
    for (int i = 0; i < 12; ++i) {
        Analyse_Unit b = bar(20141231 + 10000 * i, 10.0f + static_cast<float>(i), 10.5f + static_cast<float>(i));
        const auto lots = static_cast<std::int32_t>((kYear + kStep * i) / 100);
        b.volumn = CombDataCodec::scaleVolume(lots, 11, "ABGG");
        years.push_back(b);
    }
    SinHqInfo q = stockQuote();
    q.ActiveCapital = 1000000;  // 10^10 shares
    chart->period = 11;
    chart->setZbIndex(5);  // OBV
    chart->setM_ReadNum(0);
    chart->showAnalyse(years, q);
    ASSERT_EQ(chart->cursor, 11);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(chart->m_AnalyseData[i].volumn, kYear + kStep * i) << i;
    const std::array<QString, 3> vol = chart->volumeCaptions();
    EXPECT_EQ(vol[0], QStringLiteral("VOL:210000000"));
    expectVolume(captionNumber(vol[1]), (kYear + kStep * 9) / 100.0, "VOL5: years 8 to 12");
    expectVolume(captionNumber(vol[2]), (kYear + kStep * 6.5) / 100.0, "VOL10: years 3 to 12");
    expectVolume(chart->zb.m_ZbData[3].vol_Five, static_cast<double>(kYear + kStep * 3), "VOL5 of year 4: its own");
    expectVolume(chart->zb.m_ZbData[11].zb_1, static_cast<double>(11 * kYear + 66 * kStep), "OBV");
    const QStringList detail = chart->detailView()->valueTexts();
    ASSERT_EQ(detail.size(), 11);
    EXPECT_EQ(detail[5], QStringLiteral("2.1亿"));  // hands
    EXPECT_EQ(detail[9], QStringLiteral("210.00%"));  // turnover of the year
}

TEST_F(FxtFixture, AnIndexLiveBarOfABusyHourKeepsItsVolume) {
    // A busy hour of a large index passes 2^31 shares.
    SinHqInfo q = stockQuote();
    q.gpcode = "999999";
    q.gpname = "上证指数";
    q.zsflag = true;
    q.closeP = 3000;
    Analyse_Unit before = bar(20240101, 3000, 3000, 0, 900);
    before.volumn = 4'000'000'000;
    const std::vector<Analyse_Unit> bars = {before, bar(20240102, 3000, 3000, 0, 630)};
    chart->period = 3;
    chart->setZbIndex(5);  // OBV
    chart->setM_ReadNum(0);
    chart->showAnalyse(bars, q);
    constexpr float kAmount = 549755813888.0f;  // 2^39, about 5500 hundred-million
    q.nowP = 3010;
    q.amount = kAmount;
    q.volume = 54'975'580.0f;  // hands, exact in a float
    chart->refreshAnalyse(q, 20240102, 10, 15);  // within the first hour: merged
    ASSERT_EQ(chart->m_AnalyseData.size(), 2u);
    constexpr std::int64_t kShares = 5'497'558'000;
    EXPECT_EQ(chart->m_AnalyseData.back().volumn, kShares);
    EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().amount, kAmount);
    const std::array<QString, 3> vol = chart->volumeCaptions();
    EXPECT_EQ(vol[0], QStringLiteral("VOL:54975580"));
    // Two bars are too few for either volume average.
    EXPECT_EQ(vol[1], QStringLiteral("VOL5:"));
    EXPECT_EQ(vol[2], QStringLiteral("VOL10:"));
    expectVolume(chart->zb.m_ZbData[1].zb_1, static_cast<double>(kShares), "OBV");
    const QStringList detail = chart->detailView()->valueTexts();
    ASSERT_EQ(detail.size(), 11);
    EXPECT_EQ(detail[5], QStringLiteral("5497.6万"));  // hands, as the caption
    EXPECT_EQ(detail[6], QStringLiteral("5498亿"));
}

TEST_F(FxtFixture, AnIndexVolumeHasOneUnitInHistoryLiveBarCaptionAndDetail) {
    // History gives every bar in shares and the quote the day's volume in hands of 100, for
    // an index as for a stock. Each case holds bars of 10^7 hands; the live quote makes the
    // newest one 1.2 x 10^7 hands.
    struct Case {
        const char* name;
        std::int32_t period;
        bool index;
    };
    const Case cases[] = {
        {"stock, day", 4, false},  {"index, day", 4, true},       {"index, week", 5, true},
        {"index, month", 6, true}, {"index, 5 minutes", 0, true}, {"stock, 5 minutes", 0, false},
    };
    constexpr std::int64_t kHeld = 1'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SinHqInfo q = stockQuote();
        q.zsflag = c.index;
        std::vector<Analyse_Unit> bars = series(10, 20240102);
        // The five-minute case: yesterday's bars, then today's first, which ends at 9:35.
        if (c.period == 0) bars.back().time = 575;
        for (Analyse_Unit& b : bars) b.volumn = kHeld;
        const std::int32_t today = bars.back().date;
        q.volume = c.period == 0 || c.period == 4 ? 0 : 10'000'000;  // hands when the bars came
        chart->period = c.period;
        chart->setM_ReadNum(0);
        chart->showAnalyse(bars, q);
        q.nowP = 10;
        q.amount = 3e9f;
        // The day so far: for a long bar 2 x 10^5 hands more than when it came.
        q.volume = c.period == 0 || c.period == 4 ? 12'000'000 : 10'200'000;
        chart->refreshAnalyse(q, today, 9, 34);
        ASSERT_EQ(chart->m_AnalyseData.size(), bars.size());
        const std::int64_t expected = c.period == 0 || c.period == 4 ? 1'200'000'000 : kHeld + 20'000'000;
        EXPECT_EQ(chart->m_AnalyseData.back().volumn, expected);
        // The caption and the detail panel read the same hands.
        const std::array<QString, 3> vol = chart->volumeCaptions();
        EXPECT_EQ(vol[0], QStringLiteral("VOL:%1").arg(expected / 100));
        EXPECT_EQ(vol[1], QStringLiteral("VOL5:%1").arg((4 * kHeld + expected) / 500));
        const QStringList detail = chart->detailView()->valueTexts();
        ASSERT_EQ(detail.size(), 11);
        EXPECT_EQ(detail[5], QString::asprintf("%.1f万", static_cast<double>(expected) / 100 / 10000));
        // A bar as history gave it reads in the same unit.
        const std::size_t older = bars.size() - 2;
        chart->cursor = static_cast<std::int32_t>(older);
        EXPECT_EQ(chart->volumeCaptions()[0], QStringLiteral("VOL:10000000"));
        chart->detailView()->showBar(chart->m_AnalyseData[older], &chart->m_AnalyseData[older - 1], 0);
        EXPECT_EQ(chart->detailView()->valueTexts().value(5), QStringLiteral("1000.0万"));
    }
}

TEST_F(FxtFixture, LiveDayAndMonthBarsPassTwoToThe31) {
    struct Case {
        std::int32_t period;
        std::int64_t held;  // the newest bar's shares as loaded
        float loadedLots;  // the quote's volume when the bars came
        float nowLots;
        std::int64_t expected;
    } cases[] = {
        {4, 1'000'000'000, 0, 30'000'000, 3'000'000'000},  // the day's total, in shares
        {6, 2'100'000'000, 5'000'000, 6'000'000, 2'200'000'000},  // the month plus the lots since
    };
    for (const Case& c : cases) {
        std::vector<Analyse_Unit> bars = series(10);
        bars.back().volumn = c.held;
        SinHqInfo q = stockQuote();
        q.volume = c.loadedLots;
        chart->period = c.period;
        chart->setM_ReadNum(0);
        chart->showAnalyse(bars, q);
        q.volume = c.nowLots;
        q.nowP = 10;
        chart->refreshAnalyse(q, bars.back().date, 10, 0);
        EXPECT_EQ(chart->m_AnalyseData.back().volumn, c.expected) << c.period;
    }
}

TEST_F(FxtFixture, FiveMinuteLiveBarOpensOnePerPeriod) {
    chart->period = 0;
    std::vector<Analyse_Unit> bars = {bar(20240102, 10, 10.1f, 500, 575)};
    chart->setM_ReadNum(0);
    chart->showAnalyse(bars, stockQuote());
    SinHqInfo q = stockQuote();
    q.nowP = 10.3f;
    q.volume = 8;
    q.amount = 8000;
    chart->refreshAnalyse(q, 20240102, 9, 34);  // the minute ending 9:35: merged
    ASSERT_EQ(chart->m_AnalyseData.size(), 1u);
    EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().closep, 10.3f);
    EXPECT_EQ(chart->m_AnalyseData.back().volumn, 800);
    chart->refreshAnalyse(q, 20240102, 9, 35);  // next minute: a new bar ending 9:40
    ASSERT_EQ(chart->m_AnalyseData.size(), 2u);
    EXPECT_EQ(chart->m_AnalyseData.back().time, 580);
    EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().openp, 10.3f);
    // A long gap adds one bar stamped with its own period, and repeated refreshes add none.
    chart->refreshAnalyse(q, 20240102, 10, 2);
    chart->refreshAnalyse(q, 20240102, 10, 2);
    ASSERT_EQ(chart->m_AnalyseData.size(), 3u);
    EXPECT_EQ(chart->m_AnalyseData.back().time, 605);
    // Another day's bars: no change.
    chart->refreshAnalyse(q, 20240103, 10, 2);
    EXPECT_EQ(chart->m_AnalyseData.size(), 3u);
}

// A live minute bar holds nothing later than the clock: through the lunch break the morning's
// last bar takes the quote, and the afternoon's first bar is the one its minutes end in.
TEST_F(FxtFixture, MinuteLiveBarsEndAtTheirOwnPeriodAcrossTheBreak) {
    struct Case {
        const char* name;
        std::int32_t period;
        std::vector<std::int32_t> held;  // today's bars as loaded
        int hour, minute;
        std::vector<std::int32_t> after;
    };
    const Case cases[] = {
        {"hour bars at 11:45", 3, {630, 690}, 11, 45, {630, 690}},
        {"hour bars at 12:59", 3, {630, 690}, 12, 59, {630, 690}},
        {"hour bars at 13:05", 3, {630, 690}, 13, 5, {630, 690, 840}},
        {"hour bars at 14:00", 3, {630, 690, 840}, 14, 0, {630, 690, 840, 900}},
        {"hour bars after the close", 3, {630, 690, 840, 900}, 15, 30, {630, 690, 840, 900}},
        {"hour bars at 13:25, the bar under way stamped 13:20", 3, {630, 690, 800}, 13, 25, {630, 690, 840}},
        {"hour bars at 10:12, the bar under way stamped 10:12", 3, {612}, 10, 12, {630}},
        {"half-hour bars at 11:45", 2, {600, 630, 660, 690}, 11, 45, {600, 630, 660, 690}},
        {"half-hour bars at 10:12, the bar under way stamped 10:10", 2, {600, 610}, 10, 12, {600, 630}},
        {"half-hour bars at 13:05", 2, {600, 630, 660, 690}, 13, 5, {600, 630, 660, 690, 810}},
        {"fifteen-minute bars at 11:30",
         1,
         {585, 600, 615, 630, 645, 660, 675, 690},
         11,
         30,
         {585, 600, 615, 630, 645, 660, 675, 690}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Analyse_Unit> bars = {bar(20240101, 10, 10, 500, 900)};
        for (std::int32_t t : c.held) bars.push_back(bar(20240102, 10, 10.1f, 500, t));
        chart->period = c.period;
        chart->setM_ReadNum(0);
        chart->showAnalyse(bars, stockQuote());
        SinHqInfo q = stockQuote();
        q.nowP = 10.2f;
        q.volume = static_cast<float>(5 * c.held.size() + 7);  // hands: 700 shares since the bars came
        q.amount = 1e5f;
        chart->refreshAnalyse(q, 20240102, c.hour, c.minute);
        std::vector<std::int32_t> stamps;
        for (const Analyse_Unit& b : chart->m_AnalyseData)
            if (b.date == 20240102) stamps.push_back(b.time);
        EXPECT_EQ(stamps, c.after);
        // The quote's volume since the bars came goes to the newest bar, new or merged.
        EXPECT_EQ(chart->m_AnalyseData.back().volumn, c.after.size() > c.held.size() ? 700 : 1200);
    }
}

// The quote's own time says which bar its newest trade is in, whatever the clock: a server
// that tells a minute when it ends gives 13:30:00 for the trades up to 13:30, which close the
// bar "13:30" though the clock has passed it; trades seconds past a minute are the next one's.
TEST_F(FxtFixture, TheQuotesTimeDecidesTheBarItsTradesAreIn) {
    struct Case {
        const char* name;
        std::int32_t hqdate, hqtime;
        std::vector<std::int32_t> held;  // today's half-hour bars as loaded
        std::vector<std::int32_t> after;
    };
    constexpr std::int32_t kToday = 20240102;
    const Case cases[] = {
        {"the minute that closed the bar", kToday, 133000, {600, 810}, {600, 810}},
        {"seconds into the next bar", kToday, 133003, {600, 810}, {600, 810, 840}},
        {"the afternoon's first minute", kToday, 130100, {600, 690}, {600, 690, 810}},
        {"no time: the clock's bar", kToday, 0, {600, 810}, {600, 810, 840}},
        {"the day's first trade", kToday, 93100, {}, {600}},
        {"the day before's quote", 20240101, 150000, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Analyse_Unit> bars = {bar(20240101, 10, 10, 500, 900)};
        for (std::int32_t t : c.held) bars.push_back(bar(kToday, 10, 10.1f, 500, t));
        chart->period = 2;
        chart->setM_ReadNum(0);
        chart->showAnalyse(bars, stockQuote());
        SinHqInfo q = stockQuote();
        q.nowP = 10.2f;
        q.volume = static_cast<float>(5 * c.held.size() + 7);  // hands: 700 shares since the bars came
        q.amount = 1e5f;
        q.hqdate = c.hqdate;
        q.hqtime = c.hqtime;
        chart->refreshAnalyse(q, kToday, 13, 30);
        std::vector<std::int32_t> stamps;
        for (const Analyse_Unit& b : chart->m_AnalyseData)
            if (b.date == kToday) stamps.push_back(b.time);
        EXPECT_EQ(stamps, c.after);
        if (!c.after.empty()) {
            EXPECT_EQ(chart->m_AnalyseData.back().volumn, c.after.size() > c.held.size() ? 700 : 1200);
        }
    }
}

// A quote of another day (the close before, left on a server over its restart) holds none of
// today's trades, and a time past the clock's is no trade yet: neither opens a bar or changes
// one, and today's next quote goes to the bar it belongs in.
TEST_F(FxtFixture, AQuoteOfAnotherDayOrAheadOfTheClockOpensNoBar) {
    constexpr std::int32_t kYesterday = 20240101, kToday = 20240102;
    struct Case {
        const char* name;
        std::int32_t period;
        std::vector<std::int32_t> held;  // today's bars as loaded (a minute period's stamps)
        std::int32_t hqdate, hqtime;
        int hour, minute;  // the market's clock
        std::vector<std::int32_t> after;  // today's bars then
    };
    const Case cases[] = {
        {"half hours, the day before's close", 2, {600}, kYesterday, 150000, 10, 5, {600}},
        {"half hours, a time hours ahead", 2, {600, 630}, kToday, 143000, 10, 5, {600, 630}},
        {"half hours, a time ahead: the clock's bar", 2, {600}, kToday, 143000, 10, 5, {600, 630}},
        {"half hours, the end of the clock's minute", 2, {600}, kToday, 100000, 9, 59, {600}},
        {"half hours, a minute past the clock's", 2, {600}, kToday, 100100, 9, 59, {600}},
        {"days, the day before's close over today's bar", 4, {0}, kYesterday, 150000, 10, 5, {0}},
        {"days, the day before's close before today's bar", 4, {}, kYesterday, 150000, 10, 5, {}},
        {"weeks, the day before's close", 5, {0}, kYesterday, 150000, 10, 5, {0}},
        {"months, the day before's close before today's trade", 6, {}, kYesterday, 150000, 10, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Analyse_Unit> bars = {bar(kYesterday - 1, 10, 10, 500, c.period <= 3 ? 900 : 0),
                                          bar(kYesterday, 10, 10, 500, c.period <= 3 ? 900 : 0)};
        for (std::int32_t t : c.held) bars.push_back(bar(kToday, 10, 10.1f, 500, t));
        chart->period = c.period;
        chart->setM_ReadNum(0);
        SinHqInfo loaded = stockQuote();
        loaded.hqdate = kToday;
        loaded.volume = static_cast<float>(5 * c.held.size());
        chart->showAnalyse(bars, loaded);
        SinHqInfo q = stockQuote();
        q.nowP = 9.5f;
        q.volume = 20000;  // hands: never today's trades
        q.amount = 2e7f;
        q.hqdate = c.hqdate;
        q.hqtime = c.hqtime;
        chart->refreshAnalyse(q, kToday, c.hour, c.minute);
        std::vector<std::int32_t> stamps;
        for (const Analyse_Unit& b : chart->m_AnalyseData)
            if (b.date == kToday) stamps.push_back(b.time);
        EXPECT_EQ(stamps, c.after);
        if (c.hqdate != kToday) {
            // Nothing of the other day's quote is in any bar.
            EXPECT_EQ(chart->m_AnalyseData.size(), bars.size());
            EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().closep, bars.back().closep);
            EXPECT_EQ(chart->m_AnalyseData.back().volumn, bars.back().volumn);
            // Today's next quote: 700 shares since the bars came, in today's bar under way or
            // (before today's first bar) the one it opens.
            SinHqInfo next = stockQuote();
            next.nowP = 10.3f;
            next.maxP = next.minP = next.openP = 10.3f;
            next.volume = static_cast<float>(5 * c.held.size() + 7);
            next.amount = 1e5f;
            next.hqdate = kToday;
            next.hqtime = 100500;
            chart->refreshAnalyse(next, kToday, 10, 5);
            const Analyse_Unit& newest = chart->m_AnalyseData.back();
            EXPECT_EQ(newest.date, kToday);
            EXPECT_FLOAT_EQ(newest.closep, 10.3f);
            if (c.period == 2) {
                EXPECT_EQ(newest.time, 630);
            }
            // A week's or month's bar goes on from the day before's 500 shares.
            const std::int64_t expected = c.period >= 5 ? 500 + 700
                : c.period == 2                         ? 700
                                                        : 500 * static_cast<std::int64_t>(c.held.size()) + 700;
            EXPECT_EQ(newest.volumn, expected);
        }
    }
}

// A week's, month's or year's chart loaded the day before, its quote then holding that day's
// totals: today's first quote adds today's trades whole to the period's bar, none of the day
// before's taken off.
TEST_F(FxtFixture, ALongPeriodLoadedTheDayBeforeAddsTodaysTradesWhole) {
    constexpr std::int32_t kYesterday = 20240101, kToday = 20240102;  // a Monday, a Tuesday
    for (const std::int32_t period : {5, 6, 11}) {
        SCOPED_TRACE(period);
        const std::vector<Analyse_Unit> bars = {bar(20231229, 10, 10, 800), bar(kYesterday, 10, 10, 500)};
        chart->period = period;
        chart->setM_ReadNum(0);
        SinHqInfo loaded = stockQuote();
        loaded.hqdate = kYesterday;
        loaded.volume = 5;  // hands: the day before's 500 shares
        loaded.amount = 5000;
        chart->showAnalyse(bars, loaded);
        SinHqInfo q = stockQuote();
        q.nowP = q.openP = q.maxP = q.minP = 10.3f;
        q.volume = 7;
        q.amount = 7210;
        q.hqdate = kToday;
        q.hqtime = 93500;
        chart->refreshAnalyse(q, kToday, 9, 35);
        ASSERT_EQ(chart->m_AnalyseData.size(), bars.size());
        const Analyse_Unit& newest = chart->m_AnalyseData.back();
        EXPECT_EQ(newest.date, kToday);
        EXPECT_EQ(newest.volumn, 500 + 700);
        EXPECT_FLOAT_EQ(newest.amount, bars.back().amount + 7210);
    }
}

// A yearly chart of a few years: KDJ chosen from the menu after MACD takes the scale of its own
// lines, the one its bars loaded afresh would have; and VOL5 and VOL10, as MA5 and MA10, read
// their labels alone before their fifth and tenth bar.
TEST_F(FxtFixture, AYearlyChartOfFewBarsScalesKdjAndLeavesShortAveragesBlank) {
    for (const int n : {1, 3, 5, 8, 9, 10}) {
        SCOPED_TRACE(std::to_string(n) + " years");
        std::vector<Analyse_Unit> years;
        for (int i = 0; i < n; ++i) {
            const float open = 10 + static_cast<float>(i % 3);
            years.push_back(bar(20191231 + 10000 * i, open, open + (i % 2 == 0 ? 0.8f : -0.6f), 200000 * (i + 1)));
        }
        chart->period = 11;
        chart->setZbIndex(0);
        chart->setM_ReadNum(0);
        chart->showAnalyse(years, stockQuote());
        chart->setZbIndex(1);
        const float shownMax = chart->zb.m_MaxZb, shownMin = chart->zb.m_MinZb;
        chart->setM_ReadNum(0);
        chart->showAnalyse(years, stockQuote());
        EXPECT_EQ(shownMax, chart->zb.m_MaxZb);
        EXPECT_EQ(shownMin, chart->zb.m_MinZb);
        if (n <= 8) {
            // No bar fills the 9-bar window: every line on screen is within the scale.
            for (int i = chart->m_LeftNum; i < chart->m_LeftNum + chart->m_DrawNum; ++i)
                for (ZbField f : {&zb_Unit::kdj_K, &zb_Unit::kdj_D, &zb_Unit::kdj_J}) {
                    EXPECT_LE(chart->zb.m_ZbData[i].*f, shownMax) << i;
                    EXPECT_GE(chart->zb.m_ZbData[i].*f, shownMin) << i;
                }
            if (n > 1) {
                EXPECT_GT(shownMax, shownMin);
            }
        }
        ASSERT_EQ(chart->cursor, n - 1);
        const std::array<QString, 3> vol = chart->volumeCaptions();
        EXPECT_EQ(vol[0], QStringLiteral("VOL:%1").arg(2000 * n));
        EXPECT_EQ(vol[1] == QStringLiteral("VOL5:"), n < 5) << vol[1].toStdString();
        EXPECT_EQ(vol[2] == QStringLiteral("VOL10:"), n < 10) << vol[2].toStdString();
        const Analyse_Unit& newest = chart->m_AnalyseData.back();
        EXPECT_EQ(newest.maFive == kMissingAverage, n < 5);
        EXPECT_EQ(newest.maTen == kMissingAverage, n < 10);
    }
}

// A week's, month's or year's bar under quotes with and without a date: what traded since
// the last quote is added once, whether the chart came with a dated quote or not; a bar that
// held none of today takes the day's totals whole.
TEST_F(FxtFixture, ALongBarCountsEachTradeOnceUnderDatedAndUndatedQuotes) {
    constexpr std::int32_t kYesterday = 20240101, kToday = 20240102;  // a Monday, a Tuesday
    struct Case {
        const char* name;
        std::int32_t newestDate;  // the period's bar as loaded: 800 shares to this day
        std::int32_t loadedDate;  // the quote the bars came with, and its hands
        float loadedHands;
        std::int32_t quoteDate;  // today's quote: its date and hands
        float quoteHands;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"dated chart, undated quote", kToday, kToday, 7, 0, 9, 1000},
        {"undated chart, dated quote", kToday, 0, 7, kToday, 9, 1000},
        {"dated chart, dated quote", kToday, kToday, 7, kToday, 9, 1000},
        {"undated chart, undated quote", kToday, 0, 7, 0, 9, 1000},
        {"dated chart, nothing traded since", kToday, kToday, 7, 0, 7, 800},
        {"undated chart, nothing traded since", kToday, 0, 7, kToday, 7, 800},
        {"loaded the day before, dated", kYesterday, kYesterday, 5, kToday, 2, 1000},
        {"loaded the day before, undated", kYesterday, 0, 5, kToday, 2, 1000},
    };
    for (const std::int32_t period : {5, 6, 11}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", period " + std::to_string(period));
            const std::vector<Analyse_Unit> bars = {bar(20231229, 10, 10, 600), bar(c.newestDate, 10, 10, 800)};
            chart->period = period;
            chart->setM_ReadNum(0);
            SinHqInfo loaded = stockQuote();
            loaded.hqdate = c.loadedDate;
            loaded.volume = c.loadedHands;
            loaded.amount = c.loadedHands * 1000;
            chart->showAnalyse(bars, loaded);
            SinHqInfo q = stockQuote();
            q.nowP = q.openP = q.maxP = q.minP = 10;
            q.hqdate = c.quoteDate;
            q.hqtime = 100000;
            q.volume = c.quoteHands;
            q.amount = c.quoteHands * 1000;
            // Refreshed twice: the second quote holds nothing new.
            for (int refresh = 0; refresh < 2; ++refresh) {
                chart->refreshAnalyse(q, kToday, 10, 0);
                ASSERT_EQ(chart->m_AnalyseData.size(), bars.size());
                const Analyse_Unit& newest = chart->m_AnalyseData.back();
                EXPECT_EQ(newest.volumn, c.expected) << refresh;
                EXPECT_FLOAT_EQ(newest.amount, bars.back().amount + static_cast<float>(c.expected - 800) * 10)
                    << refresh;
            }
        }
    }
}

// A week's, month's or year's bar taken from the server's answer holds the trades of the quote
// answered with it: a later refresh answered without bars adds what traded after that quote,
// not again all that traded since the chart was loaded.
TEST_F(FxtFixture, ALongBarAnsweredByTheServerCountsTheTradesAfterItOnce) {
    constexpr std::int32_t kToday = 20240102;  // a Tuesday
    for (const std::int32_t period : {5, 6, 11}) {
        SCOPED_TRACE(period);
        chart->period = period;
        chart->setM_ReadNum(0);
        // Loaded with 700 shares of today in the bar, as the quote of 7 hands says.
        const auto quoteOf = [](float hands) {
            SinHqInfo q = stockQuote();
            q.nowP = q.openP = q.maxP = q.minP = 10;
            q.hqdate = kToday;
            q.hqtime = 100000;
            q.volume = hands;
            q.amount = hands * 1000;
            return q;
        };
        chart->showAnalyse({bar(20231229, 10, 10, 600), bar(kToday, 10, 10, 700)}, quoteOf(7));
        // The server's bar at 9 hands, then a quote of 10 without bars: 100 shares more.
        ASSERT_TRUE(chart->refreshBars({bar(kToday, 10, 10, 900)}, quoteOf(9)));
        ASSERT_EQ(chart->m_AnalyseData.back().volumn, 900);
        ASSERT_TRUE(chart->refreshAnalyse(quoteOf(10), kToday, 10, 0));
        EXPECT_EQ(chart->m_AnalyseData.back().volumn, 1000);
        EXPECT_FLOAT_EQ(chart->m_AnalyseData.back().amount, bar(kToday, 10, 10, 900).amount + 1000);
        // Bars that leave out the newest held take none of the quote's trades into it.
        ASSERT_TRUE(chart->refreshBars({bar(20231229, 10, 10, 600)}, quoteOf(12)));
        ASSERT_TRUE(chart->refreshAnalyse(quoteOf(12), kToday, 10, 0));
        EXPECT_EQ(chart->m_AnalyseData.back().volumn, 1200);
    }
}

// The newest bars the server answers a refresh with replace the bars they are (a week's bar by
// its week, whatever day it is dated) and follow the newest held; bars that do not join those
// held (some may have passed unseen) ask for a reload and leave the bars held alone.
TEST_F(FxtFixture, TheServersNewestBarsReplaceAndFollowTheBarsHeld) {
    struct Case {
        const char* name;
        std::int32_t period;
        std::vector<Analyse_Unit> held;
        std::vector<Analyse_Unit> answered;
        bool joins;
        std::vector<Analyse_Unit> after;
    };
    const Analyse_Unit m930 = bar(20240102, 10, 10.1f, 500, 575), m935 = bar(20240102, 10.1f, 10.2f, 600, 580);
    Analyse_Unit m935Later = bar(20240102, 10.1f, 10.4f, 900, 580);
    m935Later.lowp = 9.9f;
    const Analyse_Unit m940 = bar(20240102, 10.4f, 10.3f, 300, 585), m945 = bar(20240102, 10.3f, 10.3f, 100, 590);
    const Analyse_Unit beforeClose = bar(20240101, 10, 10, 400, 895), yesterday = bar(20240101, 10, 10, 500, 900);
    const Analyse_Unit firstToday = bar(20240102, 10, 10.2f, 700, 575);
    const Analyse_Unit lastWeek = bar(20231229, 10, 10, 800), monday = bar(20240101, 10, 10.2f, 600);
    const Analyse_Unit tuesday = bar(20240102, 10, 10.5f, 900);
    const Case cases[] = {
        {"the bar under way", 0, {m930, m935}, {m930, m935Later}, true, {m930, m935Later}},
        {"the next bar", 0, {m930, m935}, {m935Later, m940}, true, {m930, m935Later, m940}},
        {"the next bar, answered newest first", 0, {m930, m935}, {m940, m935Later}, true, {m930, m935Later, m940}},
        {"the day's first bar",
         0,
         {beforeClose, yesterday},
         {yesterday, firstToday},
         true,
         {beforeClose, yesterday, firstToday}},
        {"bars passed unseen", 0, {m930, m935}, {m940, m945}, false, {m930, m935}},
        {"the week's bar dated a day on", 5, {lastWeek, monday}, {lastWeek, tuesday}, true, {lastWeek, tuesday}},
        {"nothing answered", 0, {m930, m935}, {}, true, {m930, m935}},
    };
    auto same = [](const std::vector<Analyse_Unit>& a, const std::vector<Analyse_Unit>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].date != b[i].date || a[i].time != b[i].time || a[i].openp != b[i].openp ||
                a[i].highp != b[i].highp || a[i].lowp != b[i].lowp || a[i].closep != b[i].closep ||
                a[i].volumn != b[i].volumn)
                return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart->period = c.period;
        chart->setM_ReadNum(0);
        chart->showAnalyse(c.held, stockQuote());
        EXPECT_EQ(chart->refreshBars(c.answered, stockQuote()), c.joins);
        EXPECT_TRUE(same(chart->m_AnalyseData, c.after));
        EXPECT_EQ(chart->m_ReadNum(), static_cast<std::int32_t>(c.after.size()));
    }
    // Bars asked again (another adjustment): a refresh answered before them adds nothing, and
    // their answer replaces the bars held.
    chart->period = 0;
    chart->setM_ReadNum(0);
    chart->showAnalyse({m930, m935}, stockQuote());
    chart->setM_ReadNum(0);
    EXPECT_TRUE(chart->refreshBars({m935Later, m940}, stockQuote()));
    EXPECT_TRUE(same(chart->m_AnalyseData, {m930, m935}));
    chart->showAnalyse({m930}, stockQuote());
    EXPECT_TRUE(same(chart->m_AnalyseData, {m930}));
}

// However short the frame (a small window with the trading pane), no caption row or
// selector is drawn over another or over the title band: a frame too short for the areas
// shows the title band alone.
TEST_F(FxtFixture, AShortFrameDrawsNoRowOverTheTitleBand) {
    host.show();
    struct Case {
        int height;
        bool areas;
    } cases[] = {{40, false}, {60, false}, {80, false}, {96, false},
                 {100, true}, {160, true}, {300, true}, {600, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        make(800, c.height);
        load(60);
        EXPECT_EQ(chart->areasShown(), c.areas);
        const std::vector<QRectF> rows = chart->captionRows();
        EXPECT_EQ(rows.size(), c.areas ? 3u : 1u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t k = i + 1; k < rows.size(); ++k)
                EXPECT_FALSE(rows[i].intersects(rows[k])) << i << " and " << k;
        // The selectors shown (Qt's y-down geometry) keep apart too.
        std::vector<QRect> shown;
        for (const QPushButton* b : {chart->zqButton(), chart->zbButton(), chart->fqButton()})
            if (!b->isHidden()) shown.push_back(b->geometry());
        EXPECT_EQ(shown.size(), c.areas ? 3u : 1u);
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t k = i + 1; k < shown.size(); ++k)
                EXPECT_FALSE(shown[i].intersects(shown[k])) << i << " and " << k;
        // Nor does an axis label cover another; a tall frame labels every line.
        const auto labels = chart->axisLabelRects();
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t k = i + 1; k < labels.size(); ++k)
                EXPECT_FALSE(labels[i].second.intersects(labels[k].second))
                    << labels[i].first << " and " << labels[k].first;
        if (c.height >= 600) {
            EXPECT_EQ(labels.size(), 12u);
        }
        (void)chart->grab();  // paints without a row of no height
    }
}

// A row too short for its figures (上证指数's averages at 800 wide) shows those that fit
// whole, then the next one elided: never a line drawn whose figure is dropped without a sign.
TEST_F(FxtFixture, CaptionFiguresStopShortOfTheSelectorsWholeOrElided) {
    host.show();
    // Index levels make the longest averages; MACD the longest indicator row.
    std::vector<Analyse_Unit> bars = series(80);
    for (Analyse_Unit& b : bars) {
        b.openp *= 300;
        b.closep *= 300;
        b.highp *= 300;
        b.lowp *= 300;
        b.volumn *= 100000;
    }
    const QFontMetricsF metrics(platform::ui::Fonts::systemFont(13));
    const QString sign = QStringLiteral("…");
    const std::size_t lines[] = {4, 3, 3};  // the averages, the volumes, MACD
    struct Case {
        int width;
        std::size_t averages;  // MA figures shown whole, the next one elided
    } cases[] = {{400, 1}, {465, 1}, {500, 2}, {560, 3}, {600, 3}, {640, 4}, {1000, 4}};
    // At 465 MA10 fits whole with no room for the sign after it: MA10 gives up its end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        make(c.width, 600);
        chart->setM_ReadNum(0);
        chart->showAnalyse(bars, stockQuote());
        const double H = chart->viewHeight;
        // Each row and the selector at its right end, y-up like the fields.
        const std::vector<QRectF> rows = chart->captionRows();
        ASSERT_EQ(rows.size(), 3u);
        const QPushButton* selectors[] = {chart->zqButton(), chart->fqButton(), chart->zbButton()};
        std::array<std::vector<QString>, 3> perRow;
        for (const DataFxtComponent::CaptionField& f : chart->captionFields()) {
            SCOPED_TRACE(f.text.toStdString());
            EXPECT_GE(f.rect.width(), metrics.horizontalAdvance(f.text)) << "the figure shows whole or elided";
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const QRectF& r) {
                return f.rect.center().y() >= r.top() && f.rect.center().y() <= r.bottom();
            });
            ASSERT_NE(row, rows.end());
            const auto i = static_cast<std::size_t>(row - rows.begin());
            perRow[i].push_back(f.text);
            const QRect g = selectors[i]->geometry();
            const QRectF selector(g.x(), H - g.y() - g.height(), g.width(), g.height());
            EXPECT_FALSE(f.rect.intersects(selector)) << "row " << i;
            EXPECT_LE(f.rect.right(), c.width - 50) << "row " << i;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::vector<QString>& texts = perRow[i];
            const auto whole = static_cast<std::size_t>(
                std::count_if(texts.begin(), texts.end(), [&](const QString& t) { return !t.endsWith(sign); }));
            // Only the last figure shown may be elided, and one is whenever a figure is missing.
            EXPECT_EQ(whole + (whole < lines[i] ? 1 : 0), texts.size());
            if (i == 0) {
                EXPECT_EQ(whole, c.averages);
            }
        }
        (void)chart->grab();
    }
}

TEST_F(FxtFixture, DoubleClicksToggleOrSwitchFromThePriceAxis) {
    host.show();
    load(60);
    QTest::mouseDClick(chart, Qt::LeftButton, {}, QPoint(775, 300));
    ASSERT_EQ(process.types, std::vector<std::int32_t>{6010});
    EXPECT_FALSE(chart->fxtCross()->showFlag);
    QTest::mouseDClick(chart, Qt::LeftButton, {}, QPoint(749, 300));  // right of the last bar
    EXPECT_TRUE(chart->fxtCross()->showFlag);
    EXPECT_EQ(chart->cursor, 59);
    EXPECT_TRUE(chart->detailView()->isVisible());
    QTest::mouseDClick(chart, Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_FALSE(chart->fxtCross()->showFlag);
    EXPECT_FALSE(chart->detailView()->isVisible());
}

TEST_F(FxtFixture, DrawingFrameOnlyBeforeDataThenCandlesVolumeAndIndicator) {
    QImage image = chart->grab().toImage();
    EXPECT_GT(probe::countColour(image, image.rect(), QColor(190, 0, 0)), 1000);
    EXPECT_EQ(probe::countColour(image, image.rect(), QColor(255, 0, 0)), 0);
    EXPECT_EQ(probe::countColour(image, image.rect(), QColor(84, 255, 255)), 0);
    load(120);
    image = chart->grab().toImage();
    // Price area (top-down: rows 40 .. 342), volume bars and the indicator area.
    const QRect price(0, 40, 750, 300), volume(0, 362, 750, 100), indicator(0, 483, 750, 100);
    EXPECT_GT(probe::countColour(image, price, QColor(255, 0, 0)), 200);  // hollow up candles
    EXPECT_GT(probe::countColour(image, price, QColor(84, 255, 255)), 400);  // filled down candles
    EXPECT_GT(probe::countColour(image, volume, QColor(84, 255, 255)), 400);
    EXPECT_GT(probe::inkIn(image, indicator, Qt::black), 200);
}

TEST_F(FxtFixture, TheFirstCandleKeepsHalfAGapOffTheFrame) {
    struct Case {
        int bars;  // 10: the widest pitch; 60: the usual window
    } cases[] = {{10}, {60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bars);
        load(c.bars);
        const QImage image = chart->grab().toImage();
        const int gap = static_cast<int>(std::floor(chart->m_dDistance / 2));
        ASSERT_GE(gap, 1);
        auto candleInk = [&](int x0, int width) {
            const QRect strip(x0, 42, width, 296);
            return probe::countColour(image, strip, QColor(255, 0, 0)) +
                probe::countColour(image, strip, QColor(84, 255, 255));
        };
        EXPECT_EQ(candleInk(0, gap), 0);
        EXPECT_GT(candleInk(gap, static_cast<int>(chart->m_dWidth) + 1), 0);
        // The cross-hair stands on the body's centre.
        key(Qt::Key_Left);
        const double x = (chart->cursor - chart->m_LeftNum + 0.5) * chart->dPer;
        EXPECT_NEAR(chart->fxtCross()->xPos, x, 0.01);
        chart->fxtCross()->showFlag = false;
    }
}

TEST(DataFxtCaptions, AnAverageWithTooFewBarsShowsItsLabelAlone) {
    struct Case {
        const char* label;
        float value;
        std::int32_t dataPre;
        const char* text;
    } cases[] = {
        {"MA60:", kMissingAverage, 2, "MA60:"}, {"MA5: ", kMissingAverage, 3, "MA5: "},
        {"MA5: ", 10.25f, 2, "MA5: 10.25"},     {"MA10:", 10.25f, 3, "MA10:10.250"},
        {"MA20:", 0.0f, 2, "MA20:0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFxtComponent::averageCaption(QString::fromUtf8(c.label), c.value, c.dataPre),
                  QString::fromUtf8(c.text));
}

TEST_F(FxtFixture, PaintingDrawsTheIndicatorWithoutComputingItAgain) {
    load(120);
    chart->zb.m_ZbData[100].macd_DIF = 12345;  // a marker a new computation would overwrite
    (void)chart->grab();
    EXPECT_EQ(chart->zb.m_ZbData[100].macd_DIF, 12345);
    chart->calIt();  // a window change computes it
    EXPECT_NE(chart->zb.m_ZbData[100].macd_DIF, 12345);
    EXPECT_EQ(chart->zb.m_ZbData[100].kdj_K, 0);
    chart->setZbIndex(1);  // so does a change of indicator
    EXPECT_NE(chart->zb.m_ZbData[100].kdj_K, 0);
}

// Scroll and zoom steps keep the lines computed and find the scales of the new window: the
// same scales a full computation gives there.
TEST_F(FxtFixture, StepsKeepTheLinesAndGiveTheScalesOfAFullComputation) {
    chart->setIsAllData(true);  // no step asks for more bars
    load(280);
    chart->setZbIndex(1);
    // A marker a new computation would overwrite, in a line computed but never scanned.
    chart->zb.m_ZbData[20].kdj_RSV = 12345;
    key(Qt::Key_Left);  // the cursor appears
    const int keys[] = {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right};
    for (int k : keys) {
        key(k);
        for (int i = 0; i < 200 && chart->m_LeftNum > 0 && k == Qt::Key_Left; ++i) key(Qt::Key_Left);
        const float maxZb = chart->zb.m_MaxZb, minZb = chart->zb.m_MinZb;
        const float maxPrice = chart->m_MaxPrice, minPrice = chart->m_MinPrice;
        const std::int64_t maxVol = chart->m_MaxVol;
        EXPECT_EQ(chart->zb.m_ZbData[20].kdj_RSV, 12345) << k;
        chart->calIt();
        EXPECT_NE(chart->zb.m_ZbData[20].kdj_RSV, 12345) << k;
        EXPECT_EQ(chart->zb.m_MaxZb, maxZb) << k << " at " << chart->m_LeftNum;
        EXPECT_EQ(chart->zb.m_MinZb, minZb) << k << " at " << chart->m_LeftNum;
        EXPECT_EQ(chart->m_MaxPrice, maxPrice) << k;
        EXPECT_EQ(chart->m_MinPrice, minPrice) << k;
        EXPECT_EQ(chart->m_MaxVol, maxVol) << k;
        chart->zb.m_ZbData[20].kdj_RSV = 12345;
    }
}

TEST_F(FxtFixture, DetailPanelKeepsClearOfTheCursorBar) {
    host.show();
    load(60);
    key(Qt::Key_Left);  // newest bar, right half: panel at the upper left
    EXPECT_EQ(chart->detailView()->geometry(), QRect(0, 40, 140, 220));
    QTest::mouseDClick(chart, Qt::LeftButton, {}, QPoint(20, 300));  // hides
    QTest::mouseDClick(chart, Qt::LeftButton, {}, QPoint(20, 300));  // a bar in the left half
    EXPECT_EQ(chart->cursor, 11);
    EXPECT_EQ(chart->detailView()->geometry(), QRect(610, 40, 140, 220));
}

// Every value of the detail panel fits its row by the measure of the font it is drawn in,
// on whichever side the panel stands: an index's monthly and yearly bars change by
// thousands of points at five-digit levels.
TEST_F(FxtFixture, EveryDetailValueFitsItsRowByTheFontsMeasure) {
    host.show();
    struct Case {
        const char* what;
        bool index;
        std::int32_t dataPre;
        float low, high;  // the bars swing between the two
    };
    for (const Case& c : {Case{"an index's months", true, 2, 10622.21f, 12644.61f},
                          {"an index's years", true, 2, 9974.39f, 14857.35f},
                          {"a dear share of three decimals", false, 3, 1705.125f, 1999.875f}}) {
        SCOPED_TRACE(c.what);
        SinHqInfo q = stockQuote(c.dataPre);
        q.zsflag = c.index;
        std::vector<Analyse_Unit> bars;
        for (int i = 0; i < 80; ++i) {
            const bool up = i % 2 == 1;
            Analyse_Unit b = bar(20240101 + i, up ? c.low : c.high, up ? c.high : c.low, 2'000'000'000);
            b.highp = c.high * 1.05f;
            b.lowp = c.low * 0.95f;
            b.amount = 9.9e11f;
            bars.push_back(b);
        }
        chart->setM_ReadNum(0);
        chart->showAnalyse(bars, q);
        key(Qt::Key_Left);
        const QFont font = DataFxtDetailComponent::textFont();
        const QFontMetricsF metrics(font);
        std::set<int> sides;
        for (int step = 0; step < 80; ++step) {
            const DataFxtDetailComponent& panel = *chart->detailView();
            sides.insert(panel.geometry().x());
            const QStringList values = panel.valueTexts();
            ASSERT_EQ(values.size(), 11);
            for (const QString& v : values) {
                EXPECT_LE(metrics.horizontalAdvance(v), panel.valueWidth()) << v.toStdString() << " at " << step;
                EXPECT_LE(platform::ui::StringDrawing::measure(v, font, 1e9).width(), panel.valueWidth())
                    << v.toStdString();
            }
            EXPECT_GE(panel.geometry().left(), 0);
            EXPECT_LE(panel.geometry().right(), chart->width());
            key(Qt::Key_Left);
        }
        EXPECT_GE(sides.size(), 2u) << "the panel stood on both sides";
    }
}

TEST(DataFxtDetail, DateFormsAndChangeAgainstThePreviousBar) {
    platform::ui::test::app();
    EXPECT_EQ(DataFxtDetailComponent::getDateFromMinute(20240315, 1), QStringLiteral("2024/3/15"));
    EXPECT_EQ(DataFxtDetailComponent::getDateFromMinute(20240315, 0), QStringLiteral("3/15"));
    EXPECT_EQ(DataFxtDetailComponent::getDateFromMinute(12, 1), QStringLiteral("-"));
    DataFxtDetailComponent panel(QRectF(0, 0, 140, 220), nullptr);
    panel.setCurrInfo(stockQuote(), 0);
    Analyse_Unit prev = bar(20240315, 10, 10, 100, 570);
    Analyse_Unit b = bar(20240315, 10, 11, 12345600, 575);
    b.amount = 123456789;
    panel.showBar(b, &prev, 10);
    const QStringList t = panel.valueTexts();
    ASSERT_EQ(t.size(), 11);
    EXPECT_EQ(t[0], QStringLiteral("3/15/09:35"));
    EXPECT_EQ(t[4], QStringLiteral("11.00"));
    EXPECT_EQ(t[5], QStringLiteral("12.3万"));
    EXPECT_EQ(t[6], QStringLiteral("1.23亿"));
    EXPECT_EQ(t[7], QStringLiteral("1.00(10.00%)"));
    EXPECT_EQ(t[9], QStringLiteral("1.23%"));
    EXPECT_EQ(t[10], QStringLiteral("100000万"));
}

}  // namespace
