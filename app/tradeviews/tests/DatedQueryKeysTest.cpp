// The query pages over a range of dates by keys alone: Return in a date field runs the query,
// Tab leads from the fields to 查询 over stops that each show the keys, and until the query
// runs, a list whose dates no longer match the fields says which range it holds.
#include "tradeviews/ETradeUserInfoView.h"

#include "TradeViewsHarness.h"

#include "tradeviews/ETradeFuncBarView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

ParseRecv datedRows(int count) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) rows.push_back({std::to_string(600000 + i), "名" + std::to_string(i)});
    ParseRecv p = answerTable({140, 141}, rows);
    p.sFieldColstr[0].m_sFieldName = "证券代码";
    p.sFieldColstr[1].m_sFieldName = "证券名称";
    p.ntotalnum = count;
    return p;
}

QString dayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// The query pages with a range of dates: 历史成交 58, 资金流水 60, 转账查询 143 among them.
constexpr std::int32_t kDatedPages[] = {35, 57, 58, 60, 61, 108, 122, 136, 137, 142, 143, 145, 146, 159};

class DatedQueryKeysTest : public ::testing::Test {
protected:
    ETradeUserInfoView& open(std::int32_t tag) {
        page = std::make_unique<ETradeUserInfoView>(QRectF(0, 0, 900, 300), h.hub.get(), nullptr, 2);
        page->resize(900, 300);
        page->setNtag(tag);
        page->setToolbarShowFlag(true);
        page->show();
        QApplication::setActiveWindow(page.get());
        page->onviewDidAppear(false);
        h.advance(0ms);
        return *page;
    }
    std::size_t sent() const { return h.requests().size(); }
    void answer(std::int32_t reqIndex, ParseRecv p) { h.link.answer(page->tradeindex, reqIndex, std::move(p)); }
    QString status() const { return page->barView()->pageInfoLabel()->text(); }

    // Return in a field of the page (历史委托 unless told) queries once, from or to `queried`
    // as the field now holds it; the list then answers with a row.
    void expectReturnQueries(QDateEdit* field, bool end, const QDate& queried, std::int32_t tag = 57) {
        const std::size_t before = sent();
        QTest::keyClick(field, Qt::Key_Return);
        h.advance(std::chrono::milliseconds(0));
        EXPECT_EQ(sent(), before + 1);
        EXPECT_EQ(field->date(), queried);
        if (sent() != before + 1) return;
        EXPECT_EQ(end ? h.hub->saveDate.nEndDate : h.hub->saveDate.nStartDate,
                  queried.toString(QStringLiteral("yyyyMMdd")).toInt());
        answer(tag + 1004, datedRows(1));
    }

    // 粘贴 chosen in the field's right-click menu.
    static void pasteByMenu(QDateEdit* field) {
        bool chosen = false;
        QTimer::singleShot(0, field, [&chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* action : menu->actions()) {
                if (!action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste"))) continue;
                chosen = true;
                menu->close();
                action->trigger();
                return;
            }
            menu->close();
        });
        const QPoint at(field->width() / 3, field->height() / 2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &click);
        EXPECT_TRUE(chosen) << "no 粘贴 in the menu";
    }

    // A click inside the field's year, as the mouse leaves it: the cursor there, nothing chosen.
    static void clickIntoYear(QDateEdit* field) {
        auto* line = field->findChild<QLineEdit*>();
        line->setCursorPosition(2);
        const QPoint at = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        line->setCursorPosition(0);
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, at);
    }

    // Whether the widget shows that it has the keys: drawn with them and without, it differs.
    static bool drawsItsFocus(QWidget* widget) {
        const QImage with = widget->grab().toImage();
        widget->clearFocus();
        const QImage without = widget->grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        return with != without;
    }

    TradeViewsHarness h;
    std::unique_ptr<ETradeUserInfoView> page;
};

// Every page with a range of dates: a day typed by keys in the start field leaves the list
// saying it holds the earlier range; Return there runs the query of the new range. The end
// field moved by keys, Tab from it reaches 查询 over stops that show the keys, and Space on
// 查询 (or Return) runs the query again.
TEST_F(DatedQueryKeysTest, EveryDatedPageRunsByReturnInAFieldAndByTabToItsQueryButton) {
    for (const std::int32_t tag : kDatedPages) {
        SCOPED_TRACE(tag);
        h.hub->tradeType = 0;
        ETradeUserInfoView& p = open(tag);
        answer(tag + 1004, datedRows(2));
        ETradeFuncBarView& bar = *p.barView();
        ASSERT_TRUE(bar.sDate()->isVisible());
        const QDate start = bar.sDate()->date();
        const QDate end = bar.eDate()->date();
        EXPECT_EQ(status(), QStringLiteral("共2条"));

        bar.sDate()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar.sDate(), Qt::Key_End);
        QTest::keyClick(bar.sDate(), Qt::Key_Down);
        ASSERT_EQ(bar.sDate()->date(), start.addDays(-1));
        EXPECT_TRUE(status().contains(dayText(start) + QStringLiteral("至") + dayText(end))) << status().toStdString();
        EXPECT_NE(status(), QStringLiteral("共2条"));

        std::size_t before = sent();
        QTest::keyClick(bar.sDate(), Qt::Key_Return);
        h.advance(0ms);
        ASSERT_EQ(sent(), before + 1) << "Return in the start field";
        EXPECT_EQ(h.requests().back().reqIndex, tag + 1004);
        EXPECT_EQ(h.hub->saveDate.nStartDate, start.addDays(-1).toString(QStringLiteral("yyyyMMdd")).toInt());
        answer(tag + 1004, datedRows(3));
        EXPECT_EQ(status(), QStringLiteral("共3条"));

        bar.eDate()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar.eDate(), Qt::Key_End);
        QTest::keyClick(bar.eDate(), Qt::Key_Down);
        ASSERT_EQ(bar.eDate()->date(), end.addDays(-1));
        EXPECT_TRUE(status().contains(dayText(start.addDays(-1)) + QStringLiteral("至") + dayText(end)))
            << status().toStdString();
        int tabs = 0;
        while (QApplication::focusWidget() != bar.refreshButton() && tabs < 8) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ++tabs;
            QWidget* stop = QApplication::focusWidget();
            ASSERT_NE(stop, nullptr);
            EXPECT_TRUE(drawsItsFocus(stop)) << stop->metaObject()->className();
        }
        ASSERT_EQ(QApplication::focusWidget(), bar.refreshButton()) << "Tab from the end field reaches 查询";
        EXPECT_EQ(bar.refreshButton()->text(), QStringLiteral("查询"));
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            before = sent();
            QTest::keyClick(bar.refreshButton(), key);
            h.advance(0ms);
            ASSERT_EQ(sent(), before + 1) << "查询 pressed by " << QTest::toString(key);
            EXPECT_EQ(h.hub->saveDate.nEndDate, end.addDays(-1).toString(QStringLiteral("yyyyMMdd")).toInt());
            answer(tag + 1004, datedRows(1));
            EXPECT_EQ(status(), QStringLiteral("共1条"));
        }
        page->hide();
    }
}

// A day typed digit by digit into a date field is the day queried: one past today (the
// fields' latest day) is taken as today, shown so and said, never cut to the digits before the
// last one; one up to today stays as typed, even where a part typed on the way (the month,
// before its day) would pass today.
TEST_F(DatedQueryKeysTest, ADayTypedDigitByDigitIsTheDayQueriedAndOnePastTodayIsToday) {
    ETradeUserInfoView& p = open(58);
    answer(58 + 1004, datedRows(1));
    ETradeFuncBarView& bar = *p.barView();
    const QDate today = bar.eDate()->date();
    ASSERT_EQ(bar.eDate()->maximumDate(), today);
    const QDate monthEnd(today.year(), today.month(), today.daysInMonth());
    struct Case {
        const char* name;
        bool end;
        QDate from;  // the field's day before the typing
        QDate typed;
        QDate queried;
    };
    const Case cases[] = {
        {"the end field, tomorrow", true, today.addDays(-3), today.addDays(1), today},
        {"the end field, a day of next year", true, today.addDays(-3), today.addYears(1).addDays(-1), today},
        {"the end field, the day before", true, today, today.addDays(-1), today.addDays(-1)},
        {"the start field, tomorrow", false, today.addDays(-7), today.addDays(1), today},
        {"the start field, last month's end", false, today.addDays(-7), today.addDays(-today.day()),
         today.addDays(-today.day())},
        {"the start field, today's month from a day past today's", false, monthEnd.addMonths(-1), today.addDays(-1),
         today.addDays(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDateEdit* field = c.end ? bar.eDate() : bar.sDate();
        (c.end ? bar.sDate() : bar.eDate())->setDate(c.end ? today.addDays(-7) : today);
        field->setDate(c.from);
        field->setFocus(Qt::TabFocusReason);
        field->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(field, c.typed.toString(QStringLiteral("yyyyMMdd")));
        const std::size_t before = sent();
        QTest::keyClick(field, Qt::Key_Return);
        h.advance(0ms);
        ASSERT_EQ(sent(), before + 1);
        EXPECT_EQ(field->date(), c.queried);
        const std::int32_t queried = c.queried.toString(QStringLiteral("yyyyMMdd")).toInt();
        EXPECT_EQ(c.end ? h.hub->saveDate.nEndDate : h.hub->saveDate.nStartDate, queried);
        EXPECT_EQ(field->maximumDate(), today) << "the arrows stop at today again";
        answer(58 + 1004, datedRows(1));
        // A day that is not the one typed is said; one as typed needs no word.
        const QString said = c.end ? QStringLiteral("终止日期不能晚于今天,已改为今天")
                                   : QStringLiteral("起始日期不能晚于今天,已改为今天");
        if (c.typed > today)
            EXPECT_EQ(status(), said + QStringLiteral(";共1条"));
        else
            EXPECT_EQ(status(), QStringLiteral("共1条"));
    }
    // Left by Tab, the field shows today at once, and the bar says why; a change of the dates
    // ends the word.
    bar.eDate()->setDate(today.addDays(-2));
    bar.eDate()->setFocus(Qt::TabFocusReason);
    bar.eDate()->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(bar.eDate(), today.addDays(2).toString(QStringLiteral("yyyyMMdd")));
    QTest::keyClick(bar.eDate(), Qt::Key_Tab);
    EXPECT_EQ(bar.eDate()->date(), today);
    EXPECT_TRUE(status().startsWith(QStringLiteral("终止日期不能晚于今天,已改为今天;"))) << status().toStdString();
    bar.eDate()->setDate(today.addDays(-1));
    EXPECT_FALSE(status().contains(QStringLiteral("晚于今天"))) << status().toStdString();
}

// A digit typed that makes no day (a month past 12, a day its month lacks), or a text pasted
// that is none, is refused and said: the field goes back to the day it held before the typing
// began, never a day of the digits before the refused one, and Return queries that day. A day
// that exists is taken as typed, without a word.
TEST_F(DatedQueryKeysTest, ADigitOrPasteThatMakesNoDayIsRefusedAndSaid) {
    ETradeUserInfoView& p = open(57);
    answer(57 + 1004, datedRows(1));
    ETradeFuncBarView& bar = *p.barView();
    struct Case {
        const char* typed;
        bool paste;
        bool end;
        const char* shown;  // the field's text before Return
        QDate queried;
        const char* said;  // the bar's word before Return, "" for none
    };
    const QDate held(2025, 11, 30);
    const Case cases[] = {
        {"20250230", false, false, "2025-11-30", held, "起始日期2025-02-30无效,已恢复为2025-11-30"},
        {"20251345", false, false, "2025-11-30", held, "起始日期2025-1345无效,已恢复为2025-11-30"},
        // A key held after the refusal: the words stop at a whole day and more.
        {"2025134444444444444444444444444444444444", false, false, "2025-11-30", held,
         "起始日期2025-1344444444444444444…无效,已恢复为2025-11-30"},
        {"20250431", false, false, "2025-11-30", held, "起始日期2025-04-31无效,已恢复为2025-11-30"},
        {"20250229", false, false, "2025-11-30", held, "起始日期2025-02-29无效,已恢复为2025-11-30"},
        {"20250431", false, true, "2025-11-30", held, "终止日期2025-04-31无效,已恢复为2025-11-30"},
        {"20250228", false, false, "2025-02-28", QDate(2025, 2, 28), ""},
        {"20240229", false, false, "2024-02-29", QDate(2024, 2, 29), ""},
        {"20251231", false, false, "2025-12-31", QDate(2025, 12, 31), ""},
        {"20251231", false, true, "2025-12-31", QDate(2025, 12, 31), ""},
        {"2025-02-30", true, false, "2025-11-30", held, "起始日期2025-02-30无效,未粘贴,仍为2025-11-30"},
        {"2025-13-45", true, false, "2025-11-30", held, "起始日期2025-13-45无效,未粘贴,仍为2025-11-30"},
        {"2024-02-29", true, false, "2024-02-29", QDate(2024, 2, 29), ""},
        {"abc", true, false, "2025-11-30", held, "起始日期“abc”无效,未粘贴,仍为2025-11-30"},
        {" 2025年1月 ", true, true, "2025-11-30", held, "终止日期“2025年1月”无效,未粘贴,仍为2025-11-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.end ? " in the end field" : " in the start field"));
        QDateEdit* field = c.end ? bar.eDate() : bar.sDate();
        // The other field within the range a query may span.
        if (c.end)
            bar.sDate()->setDate(c.queried.addDays(-1));
        else
            bar.eDate()->setDate(c.queried.addDays(1));
        field->setDate(held);
        field->setFocus(Qt::TabFocusReason);
        if (c.paste) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.typed));
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            field->setSelectedSection(QDateTimeEdit::YearSection);
            QTest::keyClicks(field, QString::fromUtf8(c.typed));
        }
        EXPECT_EQ(field->findChild<QLineEdit*>()->text(), QString::fromUtf8(c.shown));
        const QString said = QString::fromUtf8(c.said);
        if (said.isEmpty())
            EXPECT_FALSE(status().contains(QStringLiteral("无效"))) << status().toStdString();
        else
            EXPECT_TRUE(status().startsWith(said + QStringLiteral(";"))) << status().toStdString();
        expectReturnQueries(field, c.end, c.queried);
    }
}

// On every page with dates, in either field, digits that make no day typed after a click
// (20260230: no 30th of February; 20261345: no 13th month) are never queried, by Return or by
// 查询: the field goes back to the day it held before the typing, the digits after the refused
// one go nowhere, and the bar says all that was typed and which day it holds.
TEST_F(DatedQueryKeysTest, NoDayTypedAfterAClickIsQueriedOnAnyDatedPage) {
    struct Typed {
        const char* digits;
        const char* said;  // what the word names of them
    };
    const Typed typedCases[] = {{"20260230", "2026-02-30"}, {"20261345", "2026-1345"}};
    for (const std::int32_t tag : kDatedPages) {
        SCOPED_TRACE(tag);
        h.hub->tradeType = 0;
        ETradeUserInfoView& p = open(tag);
        answer(tag + 1004, datedRows(1));
        ETradeFuncBarView& bar = *p.barView();
        ASSERT_TRUE(bar.sDate()->isVisible());
        for (const bool end : {false, true}) {
            for (const Typed& t : typedCases) {
                for (const bool byButton : {false, true}) {
                    SCOPED_TRACE(std::string(t.digits) + (end ? " in the end field" : " in the start field") +
                                 (byButton ? ", 查询" : ", Return"));
                    QDateEdit* field = end ? bar.eDate() : bar.sDate();
                    const QDate start = bar.sDate()->date();
                    const QDate stop = bar.eDate()->date();
                    const QDate held = field->date();
                    clickIntoYear(field);
                    QTest::keyClicks(field, QString::fromUtf8(t.digits));
                    EXPECT_EQ(field->date(), held);
                    EXPECT_EQ(field->findChild<QLineEdit*>()->text(), dayText(held));
                    const QString said = (end ? QStringLiteral("终止日期") : QStringLiteral("起始日期")) +
                        QString::fromUtf8(t.said) + QStringLiteral("无效,已恢复为") + dayText(held);
                    EXPECT_TRUE(status().startsWith(said + QStringLiteral(";"))) << status().toStdString();
                    const std::size_t before = sent();
                    if (byButton)
                        QTest::mouseClick(bar.refreshButton(), Qt::LeftButton);
                    else
                        QTest::keyClick(field, Qt::Key_Return);
                    h.advance(0ms);
                    ASSERT_EQ(sent(), before + 1);
                    EXPECT_EQ(h.hub->saveDate.nStartDate, start.toString(QStringLiteral("yyyyMMdd")).toInt());
                    EXPECT_EQ(h.hub->saveDate.nEndDate, stop.toString(QStringLiteral("yyyyMMdd")).toInt());
                    answer(tag + 1004, datedRows(1));
                }
            }
        }
        page->hide();
    }
}

// A day pasted with nothing chosen, by the keys or the field's menu, in the field's own form
// (2026-12-16) or the lists' (20261215), blanks about it or not, is the day the field holds and
// the query asks; one that makes no day is not pasted, and the field keeps its day.
TEST_F(DatedQueryKeysTest, AWholeDayPastedWithNothingChosenIsTheDayQueried) {
    for (const std::int32_t tag : {58, 60}) {
        SCOPED_TRACE(tag);
        ETradeUserInfoView& p = open(tag);
        answer(tag + 1004, datedRows(1));
        ETradeFuncBarView& bar = *p.barView();
        for (const bool end : {false, true}) {
            QDateEdit* field = end ? bar.eDate() : bar.sDate();
            struct Case {
                QString pasted;
                QDate day;  // invalid: none, the field keeps its day
            };
            const QDate opening = field->date();
            const QDate d = opening.addDays(-1);
            const QDate e = opening.addDays(-2);
            const Case cases[] = {
                {dayText(d), d},
                {e.toString(QStringLiteral("yyyyMMdd")), e},
                {QStringLiteral(" ") + dayText(d.addDays(-1)) + QStringLiteral("\n"), d.addDays(-1)},
                {QStringLiteral("2026-02-30"), QDate()},
                {QStringLiteral("20261345"), QDate()},
            };
            for (const Case& c : cases)
                for (const bool byMenu : {false, true}) {
                    SCOPED_TRACE(c.pasted.toStdString() + (end ? " in the end field" : " in the start field") +
                                 (byMenu ? ", by the menu" : ", by the keys"));
                    field->setDate(opening);
                    const QDate held = field->date();
                    clickIntoYear(field);
                    ASSERT_FALSE(field->findChild<QLineEdit*>()->hasSelectedText());
                    QApplication::clipboard()->setText(c.pasted);
                    if (byMenu)
                        pasteByMenu(field);
                    else
                        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                    const QDate want = c.day.isValid() ? c.day : held;
                    EXPECT_EQ(field->findChild<QLineEdit*>()->text(), dayText(want));
                    if (c.day.isValid())
                        EXPECT_FALSE(status().contains(QStringLiteral("无效"))) << status().toStdString();
                    else
                        EXPECT_TRUE(status().contains(QStringLiteral("无效,未粘贴,仍为") + dayText(held)))
                            << status().toStdString();
                    expectReturnQueries(field, end, want, tag);
                }
        }
        page->hide();
    }
}

// A click leaves the cursor inside a whole section with nothing chosen: the digits typed then
// replace that section and those after it, as after Tab, and are not refused as making no day.
TEST_F(DatedQueryKeysTest, DigitsTypedAfterAClickReplaceTheSectionUnderTheCursor) {
    ETradeUserInfoView& p = open(57);
    answer(57 + 1004, datedRows(1));
    ETradeFuncBarView& bar = *p.barView();
    struct Case {
        int cursor;  // where the click left it in "2025-11-30"
        const char* typed;
        QDate queried;
    };
    const Case cases[] = {
        {2, "20250228", QDate(2025, 2, 28)},  // inside the year
        {0, "20240229", QDate(2024, 2, 29)},  // before the year
        {6, "0315", QDate(2025, 3, 15)},  // inside the month
        {9, "05", QDate(2025, 11, 5)},  // inside the day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " at " + std::to_string(c.cursor));
        bar.eDate()->setDate(c.queried.addDays(1));
        QDateEdit* field = bar.sDate();
        field->setDate(QDate(2025, 11, 30));
        field->setFocus(Qt::MouseFocusReason);
        auto* line = field->findChild<QLineEdit*>();
        line->deselect();
        line->setCursorPosition(c.cursor);
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        EXPECT_FALSE(status().contains(QStringLiteral("无效"))) << status().toStdString();
        expectReturnQueries(field, false, c.queried);
    }
}

// Where a click lands in a date field (its year, month or day, after its text, again after a
// whole day typed, on its arrow after a refusal) and what is typed then, on every page with
// dates, in either field: a whole day, dashes or not, is that day; a month or day typed into
// the part the click chose sets that part; what makes no day is refused naming only what was
// typed, and the field goes back to the day it showed when the typing began. Return queries
// what the field then shows, and the query ends the refusal's words.
TEST_F(DatedQueryKeysTest, WhereverAClickLandsAWholeDayTypedIsThatDay) {
    enum class Click { Year, Month, Day, AfterText, AgainAfterWholeDay, ArrowAfterRefusal };
    struct ClickCase {
        Click click;
        const char* name;
    };
    const ClickCase clicks[] = {{Click::Year, "year"},
                                {Click::Month, "month"},
                                {Click::Day, "day"},
                                {Click::AfterText, "after the text"},
                                {Click::AgainAfterWholeDay, "the day again after a whole day typed"},
                                {Click::ArrowAfterRefusal, "the arrow after a refusal"}};
    enum class Kind { Whole, Part, PartRefused, WholeRefused };
    const QDate held(2025, 11, 30);
    const QDate typedFirst(2025, 12, 1);  // the whole day typed before the second click
    const auto click = [](QDateEdit* field, int cursor) {
        auto* line = field->findChild<QLineEdit*>();
        QPoint at;
        if (cursor < 0) {
            at = QPoint(line->width() - 3, line->height() / 2);
        } else {
            line->setCursorPosition(cursor);
            at = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        }
        line->setCursorPosition(0);
        QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(line->cursorPosition(), cursor < 0 ? 10 : cursor);
    };
    for (const std::int32_t tag : kDatedPages) {
        h.hub->tradeType = 0;
        ETradeUserInfoView& p = open(tag);
        answer(tag + 1004, datedRows(1));
        ETradeFuncBarView& bar = *p.barView();
        ASSERT_TRUE(bar.sDate()->isVisible()) << tag;
        for (const bool end : {false, true}) {
            QDateEdit* field = end ? bar.eDate() : bar.sDate();
            const QString name = end ? QStringLiteral("终止日期") : QStringLiteral("起始日期");
            for (const ClickCase& c : clicks) {
                // The part typed into, as the click chose it: the month, or the day of the day
                // the field shows then.
                const bool again = c.click == Click::AgainAfterWholeDay;
                const QDate partOf = again ? typedFirst : held;
                struct Typed {
                    Kind kind;
                    const char* text;
                    QDate day;  // the day taken; none when refused
                    QString said;  // what the refusal names
                };
                std::vector<Typed> texts = {
                    {Kind::Whole, "20251215", QDate(2025, 12, 15), {}},
                    {Kind::Whole, "2025-12-15", QDate(2025, 12, 15), {}},
                    {Kind::WholeRefused, "20250230", {}, QStringLiteral("2025-02-30")},
                };
                if (c.click == Click::Month) {
                    texts.push_back({Kind::Part, "03", QDate(2025, 3, 30), {}});
                    texts.push_back({Kind::PartRefused, "13", {}, QStringLiteral("2025-13")});
                } else if (c.click != Click::Year && c.click != Click::ArrowAfterRefusal) {
                    texts.push_back({Kind::Part, "05", partOf.addDays(5 - partOf.day()), {}});
                    texts.push_back({Kind::PartRefused, "45", {}, partOf.toString(QStringLiteral("yyyy-MM-")) + "45"});
                }
                for (const Typed& t : texts) {
                    SCOPED_TRACE(std::to_string(tag) + (end ? " end field, " : " start field, ") + c.name + ", " +
                                 t.text);
                    // The other field keeps every day typed within the range a query may span.
                    (end ? bar.sDate() : bar.eDate())->setDate(end ? QDate(2025, 3, 1) : QDate(2025, 12, 31));
                    field->setDate(held);
                    QDate from = held;
                    switch (c.click) {
                    case Click::Year: click(field, 2); break;
                    case Click::Month: click(field, 6); break;
                    case Click::Day: click(field, 9); break;
                    case Click::AfterText: click(field, -1); break;
                    case Click::AgainAfterWholeDay:
                        click(field, 2);
                        QTest::keyClicks(field, QStringLiteral("20251201"));
                        ASSERT_EQ(field->date(), typedFirst);
                        click(field, 9);
                        from = typedFirst;
                        break;
                    case Click::ArrowAfterRefusal:
                        click(field, 2);
                        QTest::keyClicks(field, QStringLiteral("20251345"));
                        ASSERT_TRUE(status().contains(QStringLiteral("2025-1345无效"))) << status().toStdString();
                        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier,
                                          QPoint(field->width() - 6, field->height() / 4));
                        from = field->date();
                        ASSERT_NE(from, held) << "the arrow steps the field";
                        break;
                    }
                    QTest::keyClicks(field, QString::fromUtf8(t.text));
                    const QDate want = t.day.isValid() ? t.day : from;
                    EXPECT_EQ(field->findChild<QLineEdit*>()->text(), dayText(want));
                    if (t.day.isValid()) {
                        EXPECT_FALSE(status().contains(QStringLiteral("无效"))) << status().toStdString();
                    } else {
                        EXPECT_TRUE(status().startsWith(name + t.said + QStringLiteral("无效,")))
                            << status().toStdString();
                        EXPECT_TRUE(status().contains(QStringLiteral("为") + dayText(from) + QStringLiteral(";")))
                            << status().toStdString();
                    }
                    expectReturnQueries(field, end, want, tag);
                    EXPECT_FALSE(status().contains(QStringLiteral("无效")))
                        << "after the query: " << status().toStdString();
                }
            }
        }
        page->hide();
    }
}

// A range the page refuses to query leaves the list as it was, of the earlier range: the
// status line says so and why, not the earlier range's words as though they were the new one's.
TEST_F(DatedQueryKeysTest, ARefusedRangeLeavesTheListSayingWhichRangeItHolds) {
    ETradeUserInfoView& p = open(57);
    answer(57 + 1004, datedRows(0));
    ETradeFuncBarView& bar = *p.barView();
    const QDate start = bar.sDate()->date();
    const QDate end = bar.eDate()->date();
    const QString earlier = dayText(start) + QStringLiteral("至") + dayText(end);
    EXPECT_EQ(status(), QStringLiteral("共0条,") + earlier + QStringLiteral("没有记录"));
    bar.sDate()->setFocus(Qt::TabFocusReason);
    bar.sDate()->setDate(end.addYears(-1).addDays(-5));
    const std::size_t before = sent();
    QTest::keyClick(bar.sDate(), Qt::Key_Return);
    h.advance(0ms);
    EXPECT_EQ(sent(), before);
    ASSERT_FALSE(h.alerts.shown().empty());
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("查询间隔不能大于365天"));
    EXPECT_TRUE(status().contains(earlier)) << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("查询间隔不能大于365天"))) << status().toStdString();
}

}  // namespace
}  // namespace tradeviewstest
