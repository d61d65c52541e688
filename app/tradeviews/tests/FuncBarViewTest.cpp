/*
 * Drives one function bar through its show types and checks what it lays out, what it writes to
 * the shared hub and what it reports to its host. Each test sets hub data or bar state, calls
 * setShowType or resetbarView, then reads the frames recorded for the bar's widgets, the hub's
 * saveDate and the host's recorded clicks. Dates come from a fixed clock handed to the bar, so
 * default ranges can be worked out exactly. The second fixture makes its bars just before
 * midnight, moves that clock by hand and then advances the harness, whose time drives the bar's
 * timers. Several bars may share one hub, so the order in which pages are shown matters there.
 */
#include "tradeviews/ETradeFuncBarView.h"

#include "TradeViewsHarness.h"

#include "records/YhxxInfo.h"
#include "ui/BottomLeftFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

// Keeps the reported codes in order, so a test can tell a missing report from a repeated one.
// wantsDates is the host's say on whether the date pickers appear; it starts true so that tests
// see them unless they ask otherwise.
class RecordingBarHost final : public barViewDelegate {
public:
    void getButtonClick(std::int32_t code) override { clicks.push_back(code); }
    bool IsLscxFlag() override { return wantsDates; }
    std::vector<std::int32_t> clicks;
    bool wantsDates = true;
};

// 2026-03-15 10:00:00 UTC.
constexpr std::int64_t kBarNow = 1773568800;

class FuncBarViewTest : public ::testing::Test {
protected:
    FuncBarViewTest() : clock(std::chrono::system_clock::time_point(std::chrono::seconds(kBarNow))) {
        bar = std::make_unique<ETradeFuncBarView>(QRectF(), h.hub.get(), nullptr, &clock);
        bar->setBarViewDelegate(&host);
        bar->setFrame(QRectF(0, 0, 800, 25));
        bar->resize(800, 25);
    }
    // A widget with no recorded frame reads as a rectangle of negative size, which matches no
    // expected frame and counts as empty in shown().
    static QRectF frameOf(const QWidget* w) {
        return platform::ui::BottomLeftFrame::frameOf(w).value_or(QRectF(-1, -1, -1, -1));
    }
    // Goes by the recorded frame, not by QWidget visibility: a hidden control is one whose frame
    // has no area.
    static bool shown(const QWidget* w) { return !frameOf(w).isEmpty() && frameOf(w).width() > 0; }
    // Turns the time into a day in the machine's local zone, as a number: 15 March 2026 becomes
    // 20260315.
    static std::int32_t ymd(std::int64_t seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds).date().toString("yyyyMMdd").toInt();
    }

    // The bar is given pointers to the hub, the clock and the host, so it is declared last and
    // destroyed first.
    TradeViewsHarness h;
    platform::FixedSystemClock clock;
    RecordingBarHost host;
    std::unique_ptr<ETradeFuncBarView> bar;
};

TEST_F(FuncBarViewTest, ShowTypesSetTitlesPickersAndDefaultRanges) {
    struct Case {
        std::int32_t type;
        const char* refreshTitle;
        bool pickers;
        int fromDays;  // -1: no range written
        int toDays;
    };
    const Case cases[] = {
        {6, "刷新", false, -1, 0}, {211, "刷新", false, -1, 0}, {35, "查询", true, 7, 0},
        {57, "查询", true, 7, 0},  {145, "查询", true, 180, 0}, {58, "查询", true, 7, 0},
        {61, "查询", true, 7, 0},  {143, "查询", true, 7, 0},   {151, "刷新", false, -1, 0},
    };
    const DateSave blank;
    for (const Case& c : cases) {
        // The 1 is a marker no real date can equal: a show type that sets no range must leave it,
        // and one that does must replace it.
        h.hub->saveDate.nStartDate = 1;
        h.hub->saveDate.nEndDate = 1;
        bar->setShowType(c.type);
        EXPECT_EQ(bar->refreshButton()->text(), QString::fromUtf8(c.refreshTitle)) << c.type;
        EXPECT_EQ(shown(bar->sDate()), c.pickers) << c.type;
        EXPECT_EQ(shown(bar->eDate()), c.pickers) << c.type;
        if (c.fromDays < 0) {
            EXPECT_EQ(h.hub->saveDate.nStartDate, 1) << c.type;
            continue;
        }
        // Ranges are whole days of 86400 seconds back from now, keeping the time of day. For type
        // 57 the start is 1773568800 - 604800 = 1772964000, which is 794656800 counted from 2001.
        const std::int64_t start = kBarNow - c.fromDays * 86400;
        const std::int64_t end = kBarNow - c.toDays * 86400;
        EXPECT_EQ(h.hub->saveDate.nStartDate, ymd(start)) << c.type;
        EXPECT_EQ(h.hub->saveDate.nEndDate, ymd(end)) << c.type;
        // Seconds since 2001-01-01 00:00 UTC.
        EXPECT_DOUBLE_EQ(h.hub->saveDate.dstartDate, static_cast<double>(start - 978307200)) << c.type;
        EXPECT_DOUBLE_EQ(h.hub->saveDate.dendDate, static_cast<double>(end - 978307200)) << c.type;
    }
    (void)blank;
}

// The host is asked again on each setShowType, even for the type already shown. Type 143 puts the
// bank box in the first 200 units, so the start picker moves from 70 to 270.
TEST_F(FuncBarViewTest, PickersFollowTheHostAndMoveRightForTransfers) {
    host.wantsDates = false;
    bar->setShowType(57);
    EXPECT_FALSE(shown(bar->sDate()));
    host.wantsDates = true;
    bar->setShowType(57);
    EXPECT_EQ(frameOf(bar->sDate()), QRectF(70, 2, 105, 21));
    EXPECT_EQ(frameOf(bar->eDate()), QRectF(255, 2, 105, 21));
    bar->setShowType(143);
    EXPECT_EQ(frameOf(bar->sDate()), QRectF(270, 2, 105, 21));
    EXPECT_EQ(frameOf(bar->bankComboBox()), QRectF(0, 0, 200, 25));
}

// Page indexes start at 0, so page 0 has no previous button and page pages - 1 has no next one. A
// lone button takes the place nearest to refresh; with both, as on page 2 of 5, next is at 720 and
// previous at 680.
TEST_F(FuncBarViewTest, PagingButtonsForTwoAndFivePages) {
    struct Case {
        std::int32_t pages, page;
        double next, prev;  // x, or -1 when hidden
    };
    // Refresh at 760; the first paging place is 720, the second 680.
    const Case cases[] = {
        {2, 0, 720, -1}, {2, 1, -1, 720}, {5, 0, 720, -1}, {5, 2, 720, 680}, {5, 4, -1, 680}, {1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        bar->setShowType(211);
        bar->setNmaxpage(c.pages);
        bar->setPageIndex(c.page);
        bar->resetbarView();
        EXPECT_EQ(frameOf(bar->refreshButton()), QRectF(760, 2, 40, 21));
        const auto xOf = [](QWidget* w) { return shown(w) ? frameOf(w).x() : -1.0; };
        EXPECT_EQ(xOf(bar->nextPageButton()), c.next) << c.pages << "/" << c.page;
        EXPECT_EQ(xOf(bar->prePageButton()), c.prev) << c.pages << "/" << c.page;
    }
}

// An empty list still shows its total. The button at 720 sits directly left of refresh at 760, and
// the label must end exactly where it begins, without gap or overlap.
TEST_F(FuncBarViewTest, RowTotalMeetsTheLeftmostButton) {
    bar->setShowType(7);
    bar->setNtotalline(0);
    bar->resetbarView();
    EXPECT_EQ(bar->pageInfoLabel()->text(), QStringLiteral("共0条"));
    EXPECT_EQ(frameOf(bar->chedanButton()), QRectF(720, 2, 40, 21));
    const QRectF total = frameOf(bar->pageInfoLabel());
    EXPECT_DOUBLE_EQ(total.right(), 720);
}

TEST_F(FuncBarViewTest, FundsLinesShowThePositiveCurrenciesOrTheYuanLine) {
    bar->setFrame(QRectF(0, 0, 800, 50));
    bar->setShowType(6);
    // Figures the host has read for the query shown.
    bar->setFundsRead(true);
    auto& z = h.hub->clientinfos->stzjgf;
    // With every figure zero the yuan line is still shown, so the funds area is never blank.
    z = {};
    bar->resetbarView();
    EXPECT_TRUE(shown(bar->rmbInfoLabel()));
    EXPECT_FALSE(shown(bar->myInfoLabel()));
    EXPECT_EQ(frameOf(bar->rmbInfoLabel()), QRectF(0, 25, 600, 25));

    // The slots are yuan, US dollar and Hong Kong dollar. Yuan is zero here, so its line goes and
    // the dollar line moves up into its place at y 25, with the Hong Kong line at y 0. Dollar
    // amounts read with three decimals (1.250), Hong Kong ones with two (2.00).
    z.zzc = {0, 1234.5, 10};
    z.ye = {0, 1.25, 2};
    bar->resetbarView();
    EXPECT_FALSE(shown(bar->rmbInfoLabel()));
    EXPECT_EQ(frameOf(bar->myInfoLabel()), QRectF(0, 25, 600, 25));
    EXPECT_EQ(frameOf(bar->gbInfoLabel()), QRectF(0, 0, 600, 25));
    EXPECT_EQ(bar->myInfoLabel()->text(),
              QStringLiteral("美  元 : 余额:1.250  可用:0.000  参考市值:0.000  资产:1234.500  参考盈亏:0.000"));
    EXPECT_TRUE(bar->gbInfoLabel()->text().startsWith(QStringLiteral("港  币 : 余额:2.00  ")));
    // Refresh and total move to the last line shown.
    EXPECT_EQ(frameOf(bar->refreshButton()), QRectF(760, 2, 40, 25));
}

// Holdings worth their cost sum to a trace of rounding below nothing: the line reads
// "参考盈亏:0.00".
TEST_F(FuncBarViewTest, AProfitOfNothingReadsZero) {
    bar->setFrame(QRectF(0, 0, 800, 50));
    bar->setShowType(6);
    bar->setFundsRead(true);
    auto& z = h.hub->clientinfos->stzjgf;
    z = {};
    z.zzc = {100, 0, 0};
    // Fixed formatting of -1e-9 to two decimals would give "-0.00". The expected ending includes
    // the colon, so a minus sign fails the test.
    z.fdyk = {-1e-9, 0, 0};
    bar->resetbarView();
    EXPECT_TRUE(bar->rmbInfoLabel()->text().endsWith(QStringLiteral("参考盈亏:0.00")))
        << bar->rmbInfoLabel()->text().toStdString();
}

TEST_F(FuncBarViewTest, ABankIsChosenOnceAndAChangeQueriesAgain) {
    auto& banks = h.hub->clientinfos->yhxxs->yhmxs;
    banks.resize(2);
    banks[0].yhdm = "01";
    banks[0].yhmc = "一行";
    banks[1].yhdm = "02";
    banks[1].yhmc = "二行";
    bar->setShowType(143);
    EXPECT_EQ(h.hub->inputSave.yhdm, "01");
    EXPECT_EQ(bar->bankComboBox()->currentText(), QStringLiteral("01  一行"));
    bar->bankComboBox()->setCurrentIndex(1);
    EXPECT_EQ(h.hub->inputSave.yhdm, "02");
    // Exactly one report: filling the box and choosing the first bank on showing the page told the
    // host nothing, only the change did.
    EXPECT_EQ(host.clicks, (std::vector<std::int32_t>{5}));
    // Leaving the page and coming back must find the stored bank again, not fall back to the
    // first.
    bar->setShowType(6);
    bar->setShowType(143);
    EXPECT_EQ(h.hub->inputSave.yhdm, "02");
    EXPECT_EQ(bar->bankComboBox()->currentText(), QStringLiteral("02  二行"));
    // Only two banks are loaded, so an index past the end yields no item.
    EXPECT_EQ(bar->bankItem(5), std::nullopt);
}

TEST_F(FuncBarViewTest, TheCurrencyChoiceIsStoredAndAThemeChangeResetsTheRange) {
    EXPECT_EQ(h.hub->saveDate.nzjlsBZ, 3);
    // The choice's index is not the stored value: index 2 is stored as 1.
    bar->chooseCurrency(2);
    EXPECT_EQ(h.hub->saveDate.nzjlsBZ, 1);
    bar->setShowType(57);
    // A picked date reaches the hub at once, without a query. darkModeChanged then drops it for
    // the default week.
    bar->sDate()->setDate(QDate(2026, 1, 2));
    EXPECT_EQ(h.hub->saveDate.nStartDate, 20260102);
    bar->darkModeChanged();
    EXPECT_EQ(h.hub->saveDate.nStartDate, ymd(kBarNow - 7 * 86400));
}

// The bar follows the appearance as the lists above it do: in the dark one a dark ground with
// light text (the funds line), and date fields that look live, with their arrows and a text
// that stands out from their ground.
TEST_F(FuncBarViewTest, TheDarkAppearanceDarkensTheBarAndKeepsTheDateFieldsLive) {
    // The palette belongs to the whole application, so it is put back at the end for the tests
    // that follow.
    const QPalette before = QApplication::palette();
    // The lightness range of a part of a picture.
    const auto range = [](const QImage& image, const QRect& area) {
        // Starts inverted, so the first pixel sets both ends of the range.
        std::pair<int, int> out{255, 0};
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int l = image.pixelColor(x, y).lightness();
                out = {std::min(out.first, l), std::max(out.second, l)};
            }
        return out;
    };
    // Dark comes first on the same bar, so the light pass also checks that nothing dark is left
    // behind.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        QPalette palette = before;
        palette.setColor(QPalette::Window, dark ? QColor(43, 45, 49) : QColor(239, 239, 239));
        palette.setColor(QPalette::WindowText, dark ? QColor(230, 230, 230) : QColor(Qt::black));
        QApplication::setPalette(palette);
        bar->setFrame(QRectF(0, 0, 800, 50));
        bar->setShowType(6);
        bar->setFundsRead(true);
        bar->resetbarView();
        QImage shot = bar->grab().toImage();
        // The ground, and the funds line's text on it.
        EXPECT_EQ(shot.pixelColor(0, 0).lightness() < 100, dark);
        // Clipped to the picture, so that no pixel outside it is read.
        const QRect line = bar->rmbInfoLabel()->geometry().intersected(shot.rect());
        ASSERT_FALSE(line.isEmpty());
        const auto [darkest, lightest] = range(shot, line);
        if (dark) {
            EXPECT_GT(lightest, 200);
        } else {
            EXPECT_LT(darkest, 60);
        }
        bar->setShowType(57);
        shot = bar->grab().toImage();
        for (QDateEdit* picker : {bar->sDate(), bar->eDate()}) {
            EXPECT_EQ(picker->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
            // The date's text against its field.
            const QRect field = picker->geometry().intersected(shot.rect());
            ASSERT_FALSE(field.isEmpty());
            const int ground = shot.pixelColor(field.left() + 4, field.center().y()).lightness();
            // A six-row strip over the left half of the field takes in the date's digits and keeps
            // clear of the arrows. The larger of the two differences is used, so the check holds
            // for light text on dark and dark text on light.
            const auto [low, high] = range(shot, QRect(field.left() + 2, field.center().y() - 3, field.width() / 2, 6));
            EXPECT_GT(std::max(high - ground, ground - low), 120);
        }
    }
    QApplication::setPalette(before);
}

TEST_F(FuncBarViewTest, ButtonsReportTheirCodes) {
    bar->setShowType(151);
    EXPECT_EQ(bar->nextPageButton()->text(), QStringLiteral("保存优先级调整"));
    EXPECT_EQ(frameOf(bar->firstPageButton()), QRectF(210, 2, 95, 21));
    bar->nextPageButton()->click();
    bar->prePageButton()->click();
    bar->firstPageButton()->click();
    // This reports 5, the same code as a change of bank.
    bar->clickSXButton();
    EXPECT_EQ(host.clicks, (std::vector<std::int32_t>{2, 3, 1, 5}));
}

// A terminal left running past midnight: bars made a minute before it, on the fixture's hub.
class FuncBarDayTest : public FuncBarViewTest {
protected:
    // Longer than the 60 seconds between the making of a bar and midnight, so a check timed for
    // midnight falls within it.
    static constexpr std::chrono::seconds kPastMidnightCheck{62};
    static std::chrono::system_clock::time_point at(qint64 seconds) {
        return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    }
    std::unique_ptr<ETradeFuncBarView> lateBar() {
        // Set before the bar is made, so that the bar starts on the old day.
        clock.set(at(midnight - 60));
        auto late = std::make_unique<ETradeFuncBarView>(QRectF(), h.hub.get(), nullptr, &clock);
        late->setBarViewDelegate(&host);
        late->setFrame(QRectF(0, 0, 800, 25));
        return late;
    }
    void passMidnight(qint64 by = 5) {
        // The clock moves first, because the check that runs during the advance reads the day from
        // it.
        clock.set(at(midnight + by));
        h.advance(kPastMidnightCheck);
    }

    const QDate day{2026, 3, 15};
    const QDate next = day.addDays(1);
    // Taken from the local start of day, so the tests hold in whatever zone the machine uses.
    const qint64 midnight = next.startOfDay().toSecsSinceEpoch();
};

TEST_F(FuncBarDayTest, ADefaultRangeAndTheLatestDayMovePastMidnight) {
    auto late = lateBar();
    late->setShowType(57);
    EXPECT_EQ(late->eDate()->maximumDate(), day);
    EXPECT_EQ(late->eDate()->date(), day);
    passMidnight();
    EXPECT_EQ(late->sDate()->maximumDate(), next);
    EXPECT_EQ(late->eDate()->maximumDate(), next);
    EXPECT_EQ(late->eDate()->date(), next);
    EXPECT_EQ(late->sDate()->date(), next.addDays(-7));
    EXPECT_EQ(h.hub->saveDate.nEndDate, 20260316);
    EXPECT_EQ(h.hub->saveDate.nStartDate, 20260309);
    // And again the night after, without the page being touched.
    clock.set(at(next.addDays(1).startOfDay().toSecsSinceEpoch() + 5));
    // The clock already stands on the following day; hourly steps let the bar's next check come
    // due whenever it is set. The bound of 24 ends the loop if the date never moves.
    for (int hour = 0; hour < 24 && late->eDate()->date() == next; ++hour) h.advance(std::chrono::hours(1));
    EXPECT_EQ(late->eDate()->date(), next.addDays(1));
}

TEST_F(FuncBarDayTest, APageShownOnTheNextDayEndsItsRangeToday) {
    auto late = lateBar();
    clock.set(at(midnight + 10 * 3600));
    // No timer has run: showing the page finds the day by itself.
    late->setShowType(57);
    EXPECT_EQ(late->eDate()->date(), next);
    EXPECT_EQ(late->eDate()->maximumDate(), next);
    EXPECT_EQ(h.hub->saveDate.nEndDate, 20260316);
}

// Changing one picker is enough to make the whole range the user's: the end date was not touched,
// yet it stays on the 15th.
TEST_F(FuncBarDayTest, AChosenRangeStaysAndOnlyTheLimitMoves) {
    auto late = lateBar();
    late->setShowType(57);
    late->sDate()->setDate(QDate(2026, 3, 1));
    passMidnight();
    EXPECT_EQ(late->sDate()->date(), QDate(2026, 3, 1));
    EXPECT_EQ(late->eDate()->date(), day);
    EXPECT_EQ(late->eDate()->maximumDate(), next);
    EXPECT_EQ(h.hub->saveDate.nStartDate, 20260301);
    EXPECT_EQ(h.hub->saveDate.nEndDate, 20260315);
    // The new day can be chosen now.
    late->eDate()->setDate(next);
    // QDateEdit keeps its date within the maximum, so the 16th is accepted only because the limit
    // has moved.
    EXPECT_EQ(h.hub->saveDate.nEndDate, 20260316);
}

TEST_F(FuncBarDayTest, AHiddenPagesBarLeavesTheShownPagesDates) {
    auto shownPage = lateBar();
    auto hiddenPage = lateBar();
    hiddenPage->setShowType(57);
    // The page shown last wrote the hub's range (half a year, not the hidden page's week); the
    // hidden page's bar checks the day after it.
    shownPage->setShowType(145);
    passMidnight();
    EXPECT_EQ(hiddenPage->eDate()->date(), next);
    // Half a year back from 16 March. Had the hidden bar written its week, this would be 20260309.
    EXPECT_EQ(h.hub->saveDate.nStartDate, next.addDays(-180).toString(QStringLiteral("yyyyMMdd")).toInt());
    EXPECT_EQ(h.hub->saveDate.nEndDate, 20260316);
}

// Type 145 allows any end date up to the year 9999. The midnight check must move the default range
// without putting today's limit back.
TEST_F(FuncBarDayTest, ALiftedLimitStaysLiftedPastMidnight) {
    auto late = lateBar();
    late->setShowType(145);
    passMidnight();
    EXPECT_EQ(late->eDate()->maximumDate(), QDate(9999, 12, 31));
    EXPECT_EQ(late->eDate()->date(), next);
    EXPECT_EQ(late->sDate()->date(), next.addDays(-180));
}

}  // namespace
}  // namespace tradeviewstest
