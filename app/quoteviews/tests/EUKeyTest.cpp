// The keyboard search pane: results from the code tables and from stock-picking answers,
// highlight, opening and closing.
#include "QuoteViewsHarness.h"

#include "quoteviews/EUKey.h"
#include "quoteviews/ChartTexts.h"
#include "quoteviews/EuTableView.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "quote/EComm.h"
#include "quote/EGetData.h"
#include "quoteserver/HostAnswers.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteAnswers.h"
#include "quoteserver/QuoteServer.h"
#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace etrade;
using namespace std::chrono_literals;
namespace probe = platform::ui::test;
using quoteviewstest::answer;

// Each callback appends one line to a single list, so a test can compare which calls were made and
// in what order with one vector comparison.
class RecordingDispatch : public OperProcessDelegate {
public:
    // The last two numbers go unrecorded, so a test that compares calls says nothing about their
    // values.
    void getHQProcess(const std::string& code, std::int32_t market, std::int32_t typeID, std::int32_t,
                      std::int32_t) override {
        calls.push_back("hq " + code + "/" + std::to_string(market) + "/" + std::to_string(typeID));
    }
    void getTradeProcess(const std::string& code, std::int32_t market, std::int32_t typeID, std::int32_t, std::int32_t,
                         const std::any&) override {
        calls.push_back("trade " + code + "/" + std::to_string(market) + "/" + std::to_string(typeID));
    }
    void closeKeyBoard() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

// Gives each test a fresh pane over a code table of known content, so expected rows can be worked
// out from the loop index.
class KeyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        probe::app();
        // 20,000 Shenzhen codes 000000..019999 with the initials "PA" and "PB".
        for (int i = 0; i < 20000; ++i) {
            StockInfo s;
            s.setcode = 0;
            // Zero padding keeps every code at six digits: 7 becomes "000007" and 19999 becomes
            // "019999".
            s.gpcode = QString::asprintf("%06d", i).toStdString();
            s.gpname = "股" + std::to_string(i);
            // Odd numbers get "PA" and even ones "PB", so the first "PA" stock is 000001 and not
            // 000000.
            s.gpspell = i % 2 ? "PA" : "PB";
            hub.szStockArray.push_back(s);
        }
        // The count is a field of its own that filling the array does not change, so both are set
        // here.
        hub.szStockNum = 20000;
        key = new EUKey(QRectF(0, 0, 180, 220), &hub, &host);
        key->setOperProcessDelegate(&dispatch);
    }
    // Hands the event straight to the pane, so neither keyboard focus nor the event queue matters.
    // The event lives on the stack and is gone when this returns.
    void press(int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        key->dealKeyBoardEvent(&event);
    }

    // The loop is declared before the hub because the hub's initializer takes it. Members are
    // built in this order and destroyed in reverse, so the loop also outlives the hub.
    platform::MainLoop loop{std::make_shared<platform::FakeClock>()};
    EGetData hub{nullptr, nullptr, loop};
    QWidget host;
    EUKey* key = nullptr;
    RecordingDispatch dispatch;
};

TEST_F(KeyFixture, SearchesByCodeOrInitialsUpToAHundred) {
    // "01999" matches anywhere in the code: 001999 ends with it and 019990 to 019999 begin with
    // it, which makes 11. Every code here begins with 0, so "0" runs into the limit of 100. A null
    // first means the first row is not compared.
    const struct {
        const char* text;
        std::size_t rows;
        const char* first;
    } cases[] = {{"01999", 11, "001999"}, {"0", 100, nullptr}, {"PA", 100, "000001"}, {"Z", 0, nullptr}};
    for (const auto& c : cases) {
        key->setText(QString::fromUtf8(c.text));
        key->searchTheStock();
        EXPECT_EQ(key->m_keyData.size(), c.rows) << c.text;
        // The highlight goes back to row 0 after each search, even when "Z" finds nothing, so
        // index 0 does not promise that a row exists.
        EXPECT_EQ(key->selectIndex, 0) << c.text;
        if (c.first) {
            EXPECT_EQ(key->cellText(0, EUKey::kCode).toStdString(), c.first) << c.text;
        }
    }
    key->setText(QString());
    key->searchTheStock();  // an empty text keeps the list
    EXPECT_EQ(key->m_keyData.size(), 0u);
}

TEST_F(KeyFixture, ArrowsWrapAndTheHighlightStaysOnItsRow) {
    // All 10,000 codes from 010000 to 019999 contain "01", so the list is full and its last row is
    // 99.
    key->setText(QStringLiteral("01"));
    key->searchTheStock();
    ASSERT_EQ(key->m_keyData.size(), 100u);
    // Up from row 0 wraps to row 99, and Down from there wraps back to row 0.
    press(Qt::Key_Up);
    EXPECT_EQ(key->selectIndex, 99);
    press(Qt::Key_Down);
    EXPECT_EQ(key->selectIndex, 0);
    for (int i = 0; i < 15; ++i) press(Qt::Key_Down);
    EXPECT_EQ(key->selectIndex, 15);
    // Past the tenth row the list scrolls and the blue bar sits on the highlighted row.
    key->show();
    QImage image(180, 220, QImage::Format_ARGB32);
    key->render(&image);
    // A rectangle can be valid for a row scrolled out of sight, so the check that the viewport
    // contains it is what proves the list scrolled.
    const QRect row = key->myTableView()->visualRect(key->myTableView()->model()->index(15, 0));
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(key->myTableView()->viewport()->rect().contains(row));
    // The row's rectangle is in viewport coordinates, while the image is of the whole pane, so the
    // point is mapped before a pixel is read.
    const int y = key->myTableView()->viewport()->mapTo(key, row.center()).y();
    EXPECT_EQ(image.pixelColor(175, y), QColor(0, 0, 255));
    // The two bounds, 2,700 and 3,600 pixels, fit one bar across the 180-pixel width, about 15 to
    // 20 pixels high less what the text covers. A second bar of that height would exceed the upper
    // bound.
    EXPECT_GT(probe::countColour(image, QRect(0, 0, 180, 220), QColor(0, 0, 255)), 180 * 15);
    EXPECT_LE(probe::countColour(image, QRect(0, 0, 180, 220), QColor(0, 0, 255)), 180 * 20);
}

TEST_F(KeyFixture, ReturnOpensThroughTheRightDispatcherOrCloses) {
    press(Qt::Key_Return);  // no results: the pane closes
    ProcessInfo trade;
    trade.gpcode = "600000";
    trade.setcode = 1;
    trade.typeID = 6101;
    // The two entries differ only in typeID, so that field alone accounts for the different
    // dispatcher calls: 6001 goes to the hq call and 6101 to the trade call.
    ProcessInfo quote = trade;
    quote.typeID = 6001;
    // The results are put in directly because a search over the fixture's table would not yield a
    // 6101 entry of this kind.
    key->m_keyData = {quote, trade};
    key->selectIndex = 0;
    press(Qt::Key_Enter);
    // The double click opens the row it is given, here the trade entry, although the highlight was
    // set to row 0. Row 2 is one past the end and must record nothing.
    key->doubleClick(*key->myTableView(), 1);
    key->doubleClick(*key->myTableView(), 2);  // not a result
    // "close" appears once, from the Return on an empty list; opening a result does not ask the
    // dispatcher to close the keyboard.
    const std::vector<std::string> expected{"close", "hq 600000/1/6001", "trade 600000/1/6101"};
    EXPECT_EQ(dispatch.calls, expected);
}

TEST_F(KeyFixture, StockPickingAnswersReplaceTheListOrAreIgnored) {
    const quoteserver::Bytes two =
        quoteserver::picksAnswer({{1, "600000", "浦发银行", "PFYH"}, {0, "000001", "平安银行", "PAYH"}});
    quoteserver::Bytes cut = two;
    cut.resize(cut.size() - 3);  // the second record is not whole
    // An answer to another function or a failed request leaves the old list alone. A successful
    // 4616 answer replaces it, even with nothing, so kept false with no codes means the list is
    // emptied. A cut answer still yields the records that are whole.
    const struct {
        const char* name;
        std::int32_t func;
        HqResultData result;
        bool kept;  // the search's list stays
        std::vector<std::string> codes;
    } cases[] = {
        {"two stocks", 4616, answer(two), false, {"600000", "000001"}},
        {"other function", 4630, answer(two), true, {}},
        {"failed request", 4616, answer(two, 0), true, {}},
        {"no answer bytes", 4616, HqResultData{0, 1, {}}, false, {}},
        {"none found", 4616, answer(quoteserver::picksAnswer({})), false, {}},
        {"cut record", 4616, answer(cut), false, {"600000"}},
    };
    for (const auto& c : cases) {
        // Each case starts again from 100 "PA" rows, so a kept list cannot be mistaken for one of
        // zero, one or two picks.
        key->setText(QStringLiteral("PA"));
        key->searchTheStock();
        const std::size_t before = key->m_keyData.size();
        ASSERT_EQ(before, 100u);
        key->OnReceiveData(c.func, 1, c.result);
        if (c.kept) {
            EXPECT_EQ(key->m_keyData.size(), before) << c.name;
            continue;
        }
        ASSERT_EQ(key->m_keyData.size(), c.codes.size()) << c.name;
        // The table's model must follow the result list, or the view would still offer rows that
        // no longer have a result behind them.
        EXPECT_EQ(key->myTableView()->model()->rowCount(), static_cast<int>(c.codes.size())) << c.name;
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(key->cellText(static_cast<int>(i), EUKey::kCode).toStdString(), c.codes[i]) << c.name;
    }
    // A picked stock shows its name and opens its single-stock page.
    key->OnReceiveData(4616, 1, answer(two));
    EXPECT_EQ(key->cellText(0, EUKey::kName), QStringLiteral("浦发银行"));
    key->selectIndex = 1;
    press(Qt::Key_Return);
    EXPECT_EQ(dispatch.calls, std::vector<std::string>{"hq 000001/0/6001"});
}

// A name shorter than the code table's 8-byte field keeps the field's NUL padding in the
// table; the pane shows the name alone, without the boxes the padding would draw.
TEST_F(KeyFixture, ShortNamesShowWithoutTheirFieldsPadding) {
    EGetData tables{nullptr, nullptr, loop};
    // In GB18030 a Chinese character here takes two bytes and a digit one. "上证50" fills 6 of the 8
    // bytes and leaves two NULs, "沪深300" and "上证180" fill 7 and leave one, and "金桥科技" fills all 8.
    const quoteserver::Bytes page = quoteserver::codePageBody({
        {1, "000016", quoteserver::gb18030("上证50"), "SZ"},
        {1, "000300", quoteserver::gb18030("沪深300"), "HS"},
        {1, "000010", quoteserver::gb18030("上证180"), "SZ"},
        {1, "688002", quoteserver::gb18030("金桥科技"), "JQKJ"},
    });
    ASSERT_EQ(tables.getAllStockChainAsn(answer(page)), 4);
    tables.shStockNum = 4;
    // The two NULs are added as a counted string, because a string built from a plain literal
    // would end at the first NUL.
    ASSERT_EQ(tables.shStockArray[0].gpname, std::string("上证50") + std::string(2, '\0'));  // kept as sent
    auto* pane = new EUKey(QRectF(0, 0, 180, 220), &tables, &host);
    // Expected names stand in table order, not in code order: 000300 comes before 000010.
    const struct {
        const char* text;
        std::vector<QString> names;
    } cases[] = {
        {"000", {QStringLiteral("上证50"), QStringLiteral("沪深300"), QStringLiteral("上证180")}},
        {"SZ", {QStringLiteral("上证50"), QStringLiteral("上证180")}},
        {"688", {QStringLiteral("金桥科技")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        pane->setText(QString::fromUtf8(c.text));
        pane->searchTheStock();
        ASSERT_EQ(pane->m_keyData.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const int row = static_cast<int>(i);
            // QString compares NULs like other characters, so a name with padding left on would
            // fail here. The model's data is checked as well as cellText, since the view draws
            // from the model.
            EXPECT_EQ(pane->cellText(row, EUKey::kName), c.names[i]);
            EXPECT_EQ(pane->myTableView()->model()->index(row, EUKey::kName).data().toString(), c.names[i]);
            EXPECT_EQ(pane->cellText(row, EUKey::kCode).size(), 6);
        }
    }
}

// The pane follows the appearance: white with black text in the light one, the palette's
// ground and text in the dark one.
TEST_F(KeyFixture, ThePaneFollowsTheAppearance) {
    // The palette belongs to the whole application, so it is saved here and put back at the end;
    // otherwise later tests would draw in the last case's colours.
    const QPalette saved = QApplication::palette();
    // The first three colours go into the palette; ground and typed are what the pane is expected
    // to draw from them.
    struct Case {
        const char* name;
        QColor window, base, text;
        QColor ground, typed;
    };
    const Case cases[] = {
        {"light", QColor(239, 239, 239), QColor(Qt::white), QColor(Qt::black), QColor(Qt::white), QColor(Qt::black)},
        {"dark", QColor(43, 45, 49), QColor(30, 31, 34), QColor(230, 230, 230), QColor(30, 31, 34),
         QColor(230, 230, 230)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette p = saved;
        p.setColor(QPalette::Window, c.window);
        p.setColor(QPalette::Base, c.base);
        p.setColor(QPalette::Text, c.text);
        p.setColor(QPalette::WindowText, c.text);
        // The palette is set before the pane is built, so each pane starts its life in the
        // appearance under test.
        QApplication::setPalette(p);
        auto* pane = new EUKey(QRectF(0, 0, 180, 220), &hub, &host);
        pane->setText(QStringLiteral("60"));
        pane->show();
        QImage image(180, 220, QImage::Format_ARGB32);
        pane->render(&image);
        EXPECT_EQ(image.pixelColor(90, 150), c.ground);  // the list's ground, no result there
        // Smoothed letter edges blend with the ground, so few pixels may have the exact text
        // colour; the test asks only for at least one in the corner with the typed text.
        EXPECT_GT(probe::countColour(image, QRect(0, 0, 60, 19), c.typed), 0);
        delete pane;
    }
    QApplication::setPalette(saved);
}

// The ratio of the lighter colour's relative luminance to the darker's, each plus 0.05.
double contrastOf(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Turns an sRGB channel of 0 to 255 into linear light: a straight line near black, a power
        // curve above it. The weights below are only meaningful for linear values.
        const auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger value first makes the order of arguments irrelevant. White against black
    // gives 1.05 / 0.05 = 21, and a colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The chosen row reads on its bar at 4.5:1 or more in either appearance, as drawn: its text in
// the colour the list gives it, on the bar the pane paints. In the dark appearance every result
// reads on the pane's ground as the palette's text; the light one keeps its red rows on white
// and its blue bar.
TEST_F(KeyFixture, TheResultsAndTheChosenRowReadInEitherAppearance) {
    const QPalette saved = QApplication::palette();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette p = saved;
        p.setColor(QPalette::Window, dark ? QColor(43, 45, 49) : QColor(239, 239, 239));
        p.setColor(QPalette::WindowText, dark ? QColor(230, 230, 230) : QColor(Qt::black));
        p.setColor(QPalette::Base, dark ? QColor(30, 31, 34) : QColor(Qt::white));
        p.setColor(QPalette::Text, dark ? QColor(230, 230, 230) : QColor(Qt::black));
        // The light highlight differs from the blue bar expected below, so that case shows the bar
        // is not taken from the palette. White on this light highlight would reach only about 3.7,
        // against about 8.6 on pure blue.
        p.setColor(QPalette::Highlight, dark ? QColor(47, 111, 192) : QColor(48, 140, 198));
        p.setColor(QPalette::HighlightedText, QColor(Qt::white));
        QApplication::setPalette(p);
        auto* pane = new EUKey(QRectF(0, 0, 180, 220), &hub, &host);
        pane->setText(QStringLiteral("PA"));
        pane->searchTheStock();
        // Moves the highlight from row 0 to row 1, so the three rows examined include an ordinary
        // row on either side of the chosen one.
        pane->moveHighlight(1);
        ASSERT_EQ(pane->selectIndex, 1);
        pane->show();
        const QAbstractItemModel* model = pane->myTableView()->model();
        ASSERT_GT(model->rowCount(), 3);
        QImage image(180, 220, QImage::Format_ARGB32);
        pane->render(&image);
        const QColor ground = dark ? QColor(30, 31, 34) : QColor(Qt::white);
        EXPECT_EQ(pane->barColour(), dark ? QColor(47, 111, 192) : QColor(0, 0, 255));
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            const bool chosen = row == pane->selectIndex;
            const QRect cell = pane->myTableView()->visualRect(model->index(row, 0));
            const QPoint topLeft = pane->myTableView()->viewport()->mapTo(pane, cell.topLeft());
            // One pixel in from the cell's corner should hold the bare ground, ahead of any text.
            // The next check confirms it, and the contrasts below are measured against it.
            const QColor under = image.pixelColor(topLeft + QPoint(1, 1));
            EXPECT_EQ(under, chosen ? pane->barColour() : ground);
            for (int column = 0; column < model->columnCount(); ++column) {
                const QColor text = model->index(row, column).data(Qt::ForegroundRole).value<QColor>();
                // Unchosen rows in the light appearance are held to their red instead of to 4.5, a
                // ratio that pure red on white, at about 4.0, would miss.
                if (dark || chosen) {
                    EXPECT_GE(contrastOf(text, under), 4.5)
                        << text.name().toStdString() << " on " << under.name().toStdString();
                } else {
                    EXPECT_EQ(text, ChartTexts::red());
                }
            }
            // As drawn: the row's strongest ink stands out from its ground as much.
            const QRect drawnRow = QRect(0, topLeft.y(), pane->width(), cell.height()).intersected(image.rect());
            // 1 is the lowest ratio two colours can have. The maximum is sought because smoothing
            // leaves many letter pixels between text colour and ground, and only the strongest
            // show the real ink.
            double strongest = 1;
            for (int y = drawnRow.top(); y <= drawnRow.bottom(); ++y)
                for (int x = drawnRow.left() + 2; x < drawnRow.right() - 2; ++x)
                    strongest = std::max(strongest, contrastOf(image.pixelColor(x, y), under));
            if (dark || chosen) {
                EXPECT_GE(strongest, 4.5);
            }
        }
        delete pane;
    }
    QApplication::setPalette(saved);
}

// A 4616 request sent under the pane's window index, answered by the loopback server.
TEST_F(KeyFixture, PicksFromTheLoopbackServerReachThePane) {
    quoteserver::QuoteServer server;
    quoteserver::MarketService service{std::make_shared<quoteserver::MarketData>(20260310)};
    // The service is installed before the server starts, so its answers are in place by the time a
    // request can arrive.
    service.install(server);
    const std::uint16_t port = server.start();
    EComm comm(loop);
    auto live = quoteviewstest::loopbackHub(comm, loop, port);
    auto* pane = new EUKey(QRectF(0, 0, 180, 220), live.get(), &host);
    // The index is what ties the answer to this pane: the request below carries it, and the test
    // then waits for the results to show up here.
    ASSERT_GT(pane->windindex, 0);
    const Bytes request = EGetData::getPYXGReq("PF");
    ASSERT_TRUE(comm.AsyncSendData(request, static_cast<std::uint16_t>(request.size()),
                                   static_cast<std::int16_t>(pane->windindex), 1));
    // The loop has to run for the answer to be delivered. Waiting for a non-empty list also keeps
    // the checks below from passing over nothing.
    ASSERT_TRUE(loop.runUntil([&] { return !pane->m_keyData.empty(); }, 5s));
    for (const ProcessInfo& p : pane->m_keyData) {
        EXPECT_EQ(p.typeID, 6001) << p.gpcode;
        EXPECT_EQ(p.showcode, p.gpcode);
        EXPECT_FALSE(p.gpname.empty()) << p.gpcode;
    }
}

}  // namespace
