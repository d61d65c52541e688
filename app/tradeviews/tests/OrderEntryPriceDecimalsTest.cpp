// The order page's prices against the shipped category rules, which cover some kinds only:
// every kind's book, limits, typed prices and stepper keep the decimals its market quotes it
// in, and none is rounded to whole yuan.
#include "OrderEntryFixture.h"

#include "tradeviews/WtNumbers.h"
#include "tradeviews/WtOrderKinds.h"
#include "tradeviews/WtStepper.h"

#include <QTest>
#include <cmath>

namespace tradeviewstest {
namespace {

// One kind of security as its market quotes it: the best ask, the last price, the previous
// close and the two limits, with `decimals` decimals.
struct Kind {
    const char* name;
    const char* code;
    std::int16_t market;
    std::int32_t decimals;
    double ask1, now, close, top, low;
    // Typed into the price field, that price at the code's tick, and one tick up.
    const char* typed;
    const char* kept;
    const char* stepped;
};

const Kind kKinds[] = {
    {"Shanghai A share", "600000", 1, 2, 10.01, 10.00, 9.90, 10.89, 8.91, "10.025", "10.02", "10.03"},
    {"Shenzhen A share", "000001", 0, 2, 12.31, 12.30, 12.00, 13.20, 10.80, "12.3", "12.3", "12.31"},
    {"Shanghai B share", "900901", 1, 3, 0.733, 0.732, 0.730, 0.803, 0.657, "0.7335", "0.733", "0.734"},
    {"Shenzhen B share", "200011", 0, 2, 5.12, 5.11, 5.10, 5.61, 4.59, "5.125", "5.12", "5.13"},
    {"Shanghai fund under one yuan", "510050", 1, 3, 0.516, 0.515, 0.512, 0.563, 0.461, "0.516", "0.516", "0.517"},
    {"Shanghai fund under one yuan", "510051", 1, 3, 0.932, 0.931, 0.925, 1.018, 0.833, "0.9321", "0.932", "0.933"},
    {"Shenzhen fund under one yuan", "159901", 0, 3, 0.718, 0.717, 0.720, 0.792, 0.648, "0.718", "0.718", "0.719"},
    {"Shanghai fund over one yuan", "510300", 1, 3, 3.913, 3.912, 3.900, 4.290, 3.510, "3.9135", "3.913", "3.914"},
    {"fund quoted in tenths", "510990", 1, 1, 27.9, 27.8, 27.5, 30.3, 24.8, "27.95", "27.9", "28.0"},
    {"fund quoted in whole yuan", "159990", 0, 0, 86, 85, 84, 92, 76, "86", "86", "87"},
    {"Shanghai repo", "204001", 1, 3, 2.345, 2.340, 2.100, 2.310, 1.890, "2.3455", "2.345", "2.346"},
    {"Shenzhen repo", "131810", 0, 3, 1.905, 1.900, 1.850, 2.035, 1.665, "1.905", "1.905", "1.906"},
};

std::string fixed(double value, std::int32_t decimals) { return QString::number(value, 'f', decimals).toStdString(); }

quoteserver::SnapshotValues snapshotOf(const Kind& k) {
    const double tick = std::pow(10.0, -k.decimals);
    quoteserver::SnapshotValues v;
    v.code = k.code;
    v.setcode = k.market;
    v.name = "演示证券";
    v.xsflag = k.decimals;
    v.closeP = static_cast<float>(k.close);
    v.openP = static_cast<float>(k.close);
    v.nowP = static_cast<float>(k.now);
    v.maxP = static_cast<float>(k.ask1);
    v.minP = static_cast<float>(k.now);
    v.topP = static_cast<float>(k.top);
    v.lowP = static_cast<float>(k.low);
    for (std::size_t i = 0; i < 5; ++i) {
        v.sellP[i] = static_cast<float>(k.ask1 + tick * static_cast<double>(i));
        v.buyP[i] = static_cast<float>(k.ask1 - tick * static_cast<double>(i + 1));
        v.sellV[i] = 100 * static_cast<std::int32_t>(i + 1);
        v.buyV[i] = 110 * static_cast<std::int32_t>(i + 1);
    }
    return v;
}

class OrderEntryPriceDecimalsTest : public OrderEntryFixture {
protected:
    OrderEntryPriceDecimalsTest() {
        ScInfo& rules = *h.hub->clientinfos->scinfos;
        rules.loadScInfosFile(ETRADE_SOURCE_DIR "/resources/scinfo2.ini");
    }

    // A code typed on a buy page and answered as the loopback servers answer it: the quote,
    // a broker that does not give the code's trading parameters, then the five levels.
    std::unique_ptr<ETradeWTView> quoted(const Kind& k) {
        auto page = makePage(WtOrderKinds::kBuy);
        type(*page, k.code);
        const quoteserver::SnapshotValues v = snapshotOf(k);
        h.quotes.answer4651(page->windindex, 1, {v});
        answer(*page, 133, failedAnswer("-1", "演示交易服务器暂不支持此功能"));
        h.quotes.answer4603(page->windindex, 1, {v});
        return page;
    }
    static void typePrice(ETradeWTView& page, const QString& text) {
        page.gppriceText->clear();
        for (const QChar c : text) page.gppriceText->insert(QString(c));
    }
};

TEST_F(OrderEntryPriceDecimalsTest, EveryKindKeepsItsDecimalsInTheBookLimitsTypedPricesAndStepper) {
    ASSERT_FALSE(h.hub->clientinfos->scinfos->m_scinfos.empty());
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(std::string(k.name) + " " + k.code);
        auto page = quoted(k);
        const double tick = std::pow(10.0, -k.decimals);
        EXPECT_EQ(page->m_xsflag, k.decimals);
        EXPECT_EQ(page->priceText(), fixed(k.ask1, k.decimals)) << "the form's own fill";

        ASSERT_EQ(page->pkShowArray.size(), 10u);
        for (int row = 0; row < 10; ++row) {
            const double level = row < 5 ? k.ask1 + tick * (4 - row) : k.ask1 - tick * (row - 4);
            EXPECT_EQ(page->cellText(row, 1), fixed(level, k.decimals)) << "row " << row;
        }
        const double limits[] = {k.top, k.low, k.now, k.close};
        for (int row = 10; row < 14; ++row)
            EXPECT_EQ(page->cellText(row, 1), fixed(limits[row - 10], k.decimals)) << page->cellText(row, 0);

        // A price finer than the code's tick stays as typed, to be refused in words; it is
        // never cut to the tick.
        typePrice(*page, QString::fromLatin1(k.typed));
        EXPECT_EQ(page->priceText(), k.typed);
        EXPECT_EQ(WtNumbers::typedNumber(k.typed, page->m_xsflag), std::string(k.typed) == k.kept) << k.typed;

        page->gppriceText->setText(QString::fromLatin1(k.kept));
        page->priceStepper->stepUp();
        EXPECT_EQ(page->priceText(), k.stepped);
        page->priceStepper->stepDown();
        page->priceStepper->stepDown();
        EXPECT_EQ(page->priceText(), fixed(std::stod(k.kept) - tick, k.decimals));
    }
}

// Up and Down in the price field step it as its arrows do, by the code's own tick; other
// fields leave the arrows to the window.
TEST_F(OrderEntryPriceDecimalsTest, ArrowKeysInThePriceFieldStepItByItsTick) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(std::string(k.name) + " " + k.code);
        auto page = quoted(k);
        page->show();
        page->gppriceText->setText(QString::fromLatin1(k.kept));
        page->gppriceText->setFocus();
        QTest::keyClick(page->gppriceText, Qt::Key_Up);
        EXPECT_EQ(page->priceText(), k.stepped);
        QTest::keyClick(page->gppriceText, Qt::Key_Down);
        QTest::keyClick(page->gppriceText, Qt::Key_Down);
        EXPECT_EQ(page->priceText(), fixed(std::stod(k.kept) - std::pow(10.0, -k.decimals), k.decimals));

        page->gppriceText->setText(QString::fromLatin1(k.kept));
        page->gpnumText->setFocus();
        QTest::keyClick(page->gpnumText, Qt::Key_Up);
        EXPECT_EQ(page->priceText(), k.kept) << "Up in the quantity field";
    }
}

// A broker whose trading parameters leave the decimals out does not make the code trade in
// whole yuan; decimals it gives stand.
TEST_F(OrderEntryPriceDecimalsTest, ParametersWithoutDecimalsKeepTheCodesOwn) {
    const std::vector<std::int32_t> fields = {140, 100, 1228, 958, 962, 961, 963, 964, 226, 227, 166, 194, 133};
    struct Case {
        const char* code;
        std::int32_t market;
        const char* decimals;
        std::int32_t expected;
    };
    const Case cases[] = {{"510050", 1, "", 3}, {"600000", 1, "", 2}, {"510050", 1, "2", 2}, {"159990", 0, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " [" + c.decimals + "]");
        auto page = makePage(WtOrderKinds::kBuy);
        type(*page, c.code);
        page->OnUpdateSetCode(c.market);
        answer(*page, 133,
               answerTable(fields,
                           {{c.code, std::to_string(c.market), c.decimals, "", "100", "1000000", "100", "100", "", "",
                             "", "", "0"}}));
        EXPECT_EQ(page->m_xsflag, c.expected);
    }
}

}  // namespace
}  // namespace tradeviewstest
