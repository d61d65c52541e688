// The after-hours chart: the request bytes, answers, binning, polling and the empty chart.
#include "QuoteViewsHarness.h"

#include "quoteviews/QorKcbPhZst.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quote/EGetData.h"
#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <gtest/gtest.h>

namespace {

using namespace etrade;
namespace probe = platform::ui::test;

// The tests build trades and raw answer bytes by hand, then follow them through the chart's
// stages: decodeAnswer turns bytes into trades, ShowPhzst sorts trades into minute bins and sets
// the scale, and rendering draws the bins. The fixture gives each test a new chart for security
// 688001 in market 1, with a hub that has no connection, so no server is involved. Drawing is
// checked by counting yellow pixels, which belong to the bars and also to the scale's labels.
TickInfo2 trade(std::int64_t second, std::uint32_t vol, float price = 20) {
    TickInfo2 t;
    t.second = second;
    t.nowVol = vol;
    t.nowPrice = price;
    return t;
}

// 15:mm:ss as the server sends it: seconds of the day.
std::int64_t at(int minute, int second) { return 15 * 3600 + minute * 60 + second; }

// The loop is declared before the hub because the hub is constructed with it: members are built in
// declaration order and destroyed in reverse.
class PhFixture : public ::testing::Test {
protected:
    void SetUp() override {
        probe::app();
        chart = new QorKcbPhZst(QRectF(0, 0, 550, 330), &hub, &host);
        chart->resize(550, 330);
        // decodeAnswer compares an answer's market and code with these two, so they must be set
        // before any answer is decoded.
        chart->m_setcode = 1;
        chart->m_zqdm = "688001";
    }
    // Builds a 54-byte head with the market at 16, the code at 18 and the little-endian count at
    // 52, followed by 18-byte records. The count is passed apart from the records so that a test
    // can make the two disagree; -3 is written as FD FF.
    Bytes answerData(std::int16_t setcode, const std::string& code, std::int16_t n,
                     const std::vector<TickInfo2>& records) const {
        Bytes b(54, 0);
        b[16] = static_cast<std::uint8_t>(setcode);
        std::copy(code.begin(), code.end(), b.begin() + 18);
        b[52] = static_cast<std::uint8_t>(n & 0xFF);
        b[53] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
        for (const TickInfo2& t : records) {
            Bytes r(18, 0);
            const auto s = static_cast<std::uint32_t>(t.second);
            std::uint32_t price;
            // Copies the float's bits, so that the price travels as its four-byte pattern and not
            // as a rounded integer.
            std::memcpy(&price, &t.nowPrice, 4);
            for (int i = 0; i < 4; ++i) {
                r[i] = static_cast<std::uint8_t>(s >> (8 * i));
                r[4 + i] = static_cast<std::uint8_t>(price >> (8 * i));
                r[8 + i] = static_cast<std::uint8_t>(t.nowVol >> (8 * i));
            }
            b.insert(b.end(), r.begin(), r.end());
        }
        return b;
    }

    platform::MainLoop loop{std::make_shared<platform::FakeClock>()};
    EGetData hub{nullptr, nullptr, loop};
    QWidget host;
    QorKcbPhZst* chart = nullptr;
};

TEST_F(PhFixture, RequestMatchesItsBytes) {
    // All numbers are little-endian. The code's field is 22 bytes long, from 4 to 25, and the
    // bytes E8 03 at 26 are 1000.
    const Bytes expected{0x23, 0x12, 0x01, 0x00, '6', '8', '8',  '0',  '0', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,    0,    0,    0,    0,   0,   0xE8, 0x03, 0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(QorKcbPhZst::phzstRequest(1, "688001"), expected);
    const Bytes longCode = QorKcbPhZst::phzstRequest(0, std::string(30, 'x'));
    ASSERT_EQ(longCode.size(), 40u);
    // A code that is too long is cut to 21 characters, so the field's last byte stays zero and
    // ends the string.
    EXPECT_EQ(std::count(longCode.begin() + 4, longCode.begin() + 26, 'x'), 21);
    EXPECT_EQ(longCode[25], 0);
}

TEST_F(PhFixture, AnswersForOtherSecuritiesOrTooShortAreIgnoredAndCountsAreBounded) {
    std::vector<TickInfo2> trades;
    const std::vector<TickInfo2> two{trade(at(5, 0), 100), trade(at(6, 0), 200)};
    EXPECT_TRUE(chart->decodeAnswer(answerData(1, "688001", 2, two), trades));
    ASSERT_EQ(trades.size(), 2u);
    EXPECT_EQ(trades[1].nowVol, 200u);
    EXPECT_FLOAT_EQ(trades[1].nowPrice, 20);
    EXPECT_FALSE(chart->decodeAnswer(answerData(1, "688002", 2, two), trades));
    EXPECT_FALSE(chart->decodeAnswer(answerData(0, "688001", 2, two), trades));
    // One byte less than the 54-byte head is refused, even with no records announced.
    Bytes shortData = answerData(1, "688001", 0, {});
    shortData.pop_back();
    EXPECT_FALSE(chart->decodeAnswer(shortData, trades));
    // A count above the records present adds no made-up trades; a negative one none at all.
    EXPECT_TRUE(chart->decodeAnswer(answerData(1, "688001", 9, two), trades));
    EXPECT_EQ(trades.size(), 2u);
    EXPECT_TRUE(chart->decodeAnswer(answerData(1, "688001", -3, two), trades));
    // The two trades of the call before are gone: decoding replaces the list's contents and does
    // not append to them.
    EXPECT_EQ(trades.size(), 0u);
}

TEST_F(PhFixture, Binning) {
    // A bin is the minute after 15:00, and lastMinute is one past the last bin used. Two trades in
    // one minute are not added up: the earlier one is expected one bin back, so 15:05:10 lands in
    // bin 4. The scale's top is 5 for small volumes, otherwise the next multiple of ten, and 10
    // itself stays 10. In the last row the trade at 15:31 stops the count, so the 15:21 trade
    // after it is not taken either.
    const struct {
        const char* name;
        std::vector<TickInfo2> trades;
        std::size_t bin;
        std::int64_t vol;
        std::int32_t lastMinute, count;
        std::int64_t top;
    } cases[] = {
        {"15:05:10 then 15:05:40", {trade(at(5, 10), 3), trade(at(5, 40), 4)}, 4, 3, 6, 2, 5},
        {"15:05:10 then 15:06:00", {trade(at(5, 10), 3), trade(at(6, 0), 4)}, 5, 3, 7, 2, 5},
        {"top of 10 stays", {trade(at(10, 0), 10)}, 10, 10, 11, 1, 10},
        {"11 gives 20", {trade(at(10, 0), 11)}, 10, 11, 11, 1, 20},
        {"25 gives 30", {trade(at(29, 0), 25)}, 29, 25, 30, 1, 30},
        {"15:30 has its bar", {trade(at(30, 5), 7)}, 30, 7, 31, 1, 10},
        {"after 15:30:59 ends the count",
         {trade(at(20, 0), 2), trade(at(31, 0), 9), trade(at(21, 0), 4)},
         21,
         0,
         21,
         1,
         5},
    };
    for (const auto& c : cases) {
        // One chart serves all rows, so each call must clear the bins, count and scale left by the
        // one before.
        chart->ShowPhzst(c.trades);
        EXPECT_EQ(chart->m_nphvol[c.bin], c.vol) << c.name;
        EXPECT_EQ(chart->m_nlastminute, c.lastMinute) << c.name;
        EXPECT_EQ(chart->m_ntickcount, c.count) << c.name;
        EXPECT_EQ(chart->m_nmaxvol, c.top) << c.name;
    }
    chart->ShowPhzst({});
    // An empty list still leaves one minute, not zero, and does not keep the last row's 21.
    EXPECT_EQ(chart->m_nlastminute, 1);
    EXPECT_EQ(chart->m_nmaxvol, 0);
}

// The demo's trades, one every five minutes from 15:05 to 15:30: six bars, the last at 15:30's
// place on the axis, and the axis's first label centred under its own minute (15:04, the
// axis's start), not under the 15:05 bar beside it.
TEST_F(PhFixture, SixTradesToTheCloseAreSixBarsOnTheirMinutes) {
    std::vector<TickInfo2> six;
    for (int minute = 5; minute <= 30; minute += 5) six.push_back(trade(at(minute, 0), 10 + minute));
    chart->ShowPhzst(six);
    EXPECT_EQ(chart->m_ntickcount, 6);
    QImage image(550, 330, QImage::Format_ARGB32);
    chart->render(&image);
    const int bottom = 330 - static_cast<int>(QorKcbPhZst::m_ftimeheight);
    const int top = static_cast<int>(QorKcbPhZst::m_titleheight) + 1;
    int columns = 0, lastColumn = 0;
    // Each bar must fill exactly one pixel column for the count to equal the number of bars.
    // Starting at 51 keeps the yellow scale labels on the left out of it.
    for (int x = 51; x < 540; ++x)
        if (probe::countColour(image, QRect(x, top, 1, bottom - top - 1), QColor(255, 255, 0)) > 0) {
            ++columns;
            lastColumn = x;
        }
    EXPECT_EQ(columns, 6);
    const double plotWidth = 550 - QorKcbPhZst::m_fleftblank - QorKcbPhZst::m_frightblank;
    // The axis has 27 one-minute steps from 15:04, so 15:30 lies 26/27 of the way across the plot.
    EXPECT_NEAR(lastColumn, QorKcbPhZst::m_fleftblank + 26 * plotWidth / 27, 1.5);  // 26 minutes after 15:04
    // A label centred on the plot's left edge reaches into the margin beside it, so something must
    // be drawn there below the axis.
    EXPECT_GT(probe::inkIn(image, QRect(0, bottom + 2, static_cast<int>(QorKcbPhZst::m_fleftblank), 330 - bottom - 4),
                           Qt::black),
              0);
}

TEST_F(PhFixture, PollsWhileShownAndDrawsTheEmptyChart) {
    EXPECT_FALSE(chart->polling());
    // In Qt a child widget becomes visible only once its parent is shown, so the host goes first.
    host.show();
    chart->show();
    EXPECT_TRUE(chart->polling());
    QImage image(550, 330, QImage::Format_ARGB32);
    chart->render(&image);  // no trades: one group, no bars, no division by zero
    EXPECT_EQ(probe::countColour(image, QRect(0, 0, 550, 330), QColor(255, 255, 0)) > 0, true);  // the 0 label
    chart->ShowPhzst({trade(at(10, 0), 40)});
    chart->render(&image);
    // A volume of 40 sets the top to 40, so this single bar reaches full height. The rectangle
    // leaves out the margins, where yellow labels would count too.
    EXPECT_GT(probe::countColour(image, QRect(50, 35, 490, 270), QColor(255, 255, 0)), 100);
    // Hiding the chart alone must stop the polling, while the host is still shown.
    chart->hide();
    EXPECT_FALSE(chart->polling());
}

}  // namespace
