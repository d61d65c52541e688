// The words of a dated query page's bar in the main window as the program makes it, at 800 and
// 1280 wide: a refused date and the range the list holds, whole beside the date fields or on
// rows of their own below them, never painted over the fields, their labels or 查询; and the
// fields stay where they are whatever the words say.
#include "tradeviews/ETradeFuncBarView.h"

#include "TradePageInWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

ParseRecv oneDatedRow() {
    ParseRecv p = answerTable({140, 141}, {{"600000", "浦发银行"}});
    p.sFieldColstr[0].m_sFieldName = "证券代码";
    p.sFieldColstr[1].m_sFieldName = "证券名称";
    p.ntotalnum = 1;
    return p;
}

struct DatedPage {
    std::int32_t typeID;
    std::int32_t tag;
};

// The page opened in the main window at a size, with one bank linked and one dated row listed.
ETradeUserInfoView* openWithOneRow(TradePageInWindow& onPage, QSize size, DatedPage shown) {
    onPage.h.linkOneBank();
    ETradeUserInfoView* page = onPage.open(size, shown.typeID, shown.tag);
    if (!page) return nullptr;
    onPage.h.advance(0ms);
    onPage.h.link.answer(page->tradeindex, shown.tag + 1004, oneDatedRow());
    return page;
}

QRect inWindow(const QWidget* widget, const QWidget* window) {
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

TEST(DatedBarWordsFit, TheWordsShowWholeBesideOrBelowTheFieldsAtEachWidth) {
    // 历史成交, 资金流水, and 转账查询 with its bank list before the fields.
    const DatedPage pages[] = {{6102, 58}, {6102, 60}, {6102, 143}};
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        for (const DatedPage& shown : pages) {
            SCOPED_TRACE(std::to_string(size.width()) + " wide, page " + std::to_string(shown.tag));
            TradePageInWindow onPage;
            const QorMainWindow& window = onPage.window;
            ETradeUserInfoView* page = openWithOneRow(onPage, size, shown);
            ASSERT_NE(page, nullptr);
            ETradeFuncBarView& bar = *page->barView();
            ASSERT_TRUE(bar.sDate()->isVisible());

            // The end moved back a day by its arrow, and a day that is none typed in the start
            // field after a click: the longest words the bar says.
            bar.eDate()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(bar.eDate(), Qt::Key_Down);
            auto* line = bar.sDate()->findChild<QLineEdit*>();
            line->setCursorPosition(2);
            const QPoint at = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, at);
            QTest::keyClicks(bar.sDate(), QStringLiteral("20260230"));
            const QLabel& words = *bar.pageInfoLabel();
            const QString said = words.text();
            ASSERT_TRUE(said.startsWith(QStringLiteral("起始日期2026-02-30无效"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("按回车查询新日期"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QChar(0x2026))) << "cut: " << said.toStdString();

            // Whole: each row within the label, the rows within its height, the label within
            // the bar and the window.
            ASSERT_TRUE(words.isVisible());
            const QFontMetricsF metrics(words.font());
            const QStringList rows = said.split(QLatin1Char('\n'));
            for (const QString& row : rows)
                EXPECT_LE(metrics.horizontalAdvance(row), words.contentsRect().width()) << row.toStdString();
            EXPECT_LE(metrics.lineSpacing() * rows.size(), words.height());
            EXPECT_TRUE(bar.rect().contains(words.geometry()));
            EXPECT_TRUE(window.rect().contains(inWindow(&words, &window)));
            // Over none of the fields, their labels, the bank list or 查询, and the list under
            // the bar keeps clear of it.
            const QRect wordsAt = inWindow(&words, &window);
            std::vector<const QWidget*> others{bar.sDate(), bar.eDate(), bar.refreshButton()};
            for (QLabel* label : bar.findChildren<QLabel*>())
                if (label->text().endsWith(QStringLiteral("日期:"))) others.push_back(label);
            if (bar.bankComboBox()->isVisible()) others.push_back(bar.bankComboBox());
            EXPECT_EQ(others.size(), bar.bankComboBox()->isVisible() ? 6U : 5U);
            for (const QWidget* other : others) {
                ASSERT_TRUE(other->isVisible());
                EXPECT_FALSE(wordsAt.intersects(inWindow(other, &window)))
                    << other->metaObject()->className() << " at " << inWindow(other, &window).x() << ","
                    << inWindow(other, &window).y() << "; words at " << wordsAt.x() << "," << wordsAt.y() << " "
                    << wordsAt.width() << "x" << wordsAt.height();
            }
            for (const QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child != &bar && child->isVisible() && child->inherits("QTableView")) {
                    EXPECT_FALSE(child->geometry().intersects(bar.geometry()));
                }
            }
        }
    }
}

// The words change (a refusal, a longer one with the range the list holds, a step by the arrow,
// a query): the fields, their labels, the bank list and 查询 never move, so that a click aimed
// at one lands on it; the query ends the refusal's words.
TEST(DatedBarWordsFit, TheFieldsStayWhereTheyAreWhateverTheWordsSay) {
    const DatedPage pages[] = {{6102, 57}, {6102, 60}, {6102, 143}};
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        for (const DatedPage& shown : pages) {
            SCOPED_TRACE(std::to_string(size.width()) + " wide, page " + std::to_string(shown.tag));
            TradePageInWindow onPage;
            TradeViewsHarness& h = onPage.h;
            const QorMainWindow& window = onPage.window;
            ETradeUserInfoView* page = openWithOneRow(onPage, size, shown);
            ASSERT_NE(page, nullptr);
            ETradeFuncBarView& bar = *page->barView();
            ASSERT_TRUE(bar.sDate()->isVisible());
            std::vector<const QWidget*> fixed{bar.sDate(), bar.eDate(), bar.refreshButton()};
            for (QLabel* label : bar.findChildren<QLabel*>())
                if (label->text().endsWith(QStringLiteral("日期:"))) fixed.push_back(label);
            if (bar.bankComboBox()->isVisible()) fixed.push_back(bar.bankComboBox());
            std::vector<QRect> at;
            at.reserve(fixed.size());
            for (const QWidget* w : fixed) at.push_back(inWindow(w, &window));
            const QLabel& words = *bar.pageInfoLabel();
            const auto expectUnmoved = [&](const char* after) {
                for (std::size_t i = 0; i < fixed.size(); ++i) {
                    EXPECT_EQ(inWindow(fixed[i], &window), at[i])
                        << after << ": " << fixed[i]->metaObject()->className() << "; words "
                        << words.text().toStdString();
                    EXPECT_FALSE(inWindow(&words, &window).intersects(inWindow(fixed[i], &window)))
                        << after << ": words over " << fixed[i]->metaObject()->className();
                }
            };
            auto* line = bar.sDate()->findChild<QLineEdit*>();
            const auto clickDay = [&] {
                line->setCursorPosition(9);
                const QPoint day = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, day);
            };
            clickDay();
            QTest::keyClicks(bar.sDate(), QStringLiteral("20260230"));
            ASSERT_TRUE(words.text().startsWith(QStringLiteral("起始日期2026-02-30无效")))
                << words.text().toStdString();
            expectUnmoved("a refusal");
            bar.eDate()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(bar.eDate(), Qt::Key_End);
            QTest::keyClick(bar.eDate(), Qt::Key_Down);
            clickDay();
            QTest::keyClicks(bar.sDate(), QStringLiteral("20261345"));
            ASSERT_TRUE(words.text().contains(QStringLiteral("按回车查询新日期"))) << words.text().toStdString();
            expectUnmoved("a refusal and the range the list holds");
            QTest::keyClick(bar.sDate(), Qt::Key_Return);
            h.advance(0ms);
            h.link.answer(page->tradeindex, shown.tag + 1004, oneDatedRow());
            EXPECT_EQ(words.text().toStdString(), "共1条");
            expectUnmoved("a query");
        }
    }
}

// The window resized across the narrow and the wide layout: the day the trader typed stays in
// the field, and the next query asks for it, not for the page's first range.
TEST(DatedBarWordsFit, ARangeChosenStaysThroughAResize) {
    TradePageInWindow onPage;
    ETradeUserInfoView* page = openWithOneRow(onPage, QSize(1280, 800), {6102, 60});
    ASSERT_NE(page, nullptr);
    ETradeFuncBarView& bar = *page->barView();
    ASSERT_TRUE(bar.sDate()->isVisible());
    const QDate chosen = bar.sDate()->date().addDays(-3);
    auto* line = bar.sDate()->findChild<QLineEdit*>();
    line->setCursorPosition(9);
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier,
                      line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
    QTest::keyClicks(bar.sDate(), chosen.toString(QStringLiteral("yyyyMMdd")));
    ASSERT_EQ(bar.sDate()->date(), chosen);
    const QDate end = bar.eDate()->date();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        onPage.window.resize(size);
        ASSERT_TRUE(
            platform::ui::test::runUntil([&] { return onPage.window.centralWidget()->width() == size.width(); }));
        EXPECT_EQ(bar.sDate()->date(), chosen) << size.width() << " wide";
        EXPECT_EQ(bar.eDate()->date(), end) << size.width() << " wide";
    }
    QTest::keyClick(bar.sDate(), Qt::Key_Return);
    onPage.h.advance(0ms);
    EXPECT_EQ(onPage.h.hub->saveDate.nStartDate, chosen.toString(QStringLiteral("yyyyMMdd")).toInt());
    EXPECT_EQ(onPage.h.hub->saveDate.nEndDate, end.toString(QStringLiteral("yyyyMMdd")).toInt());
}

}  // namespace
}  // namespace tradeviewstest
