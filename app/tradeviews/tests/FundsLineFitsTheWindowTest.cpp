// 资金股份's funds line in the main window as the program makes it, at 800x600 and larger: every
// figure shows whole, the line breaking between its figures where the window is too narrow for
// it. A figure cut short ("资产:120" of 1200000.00) would read as another amount.
#include "tradeviews/ETradeFuncBarView.h"

#include "TradePageInWindow.h"

#include <QFontMetricsF>
#include <algorithm>
#include <QLabel>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

// Rows of positions (code, name) and the yuan funds: balance and available funds of eight
// figures before the point.
ParseRecv twoPositions() {
    ParseRecv p = answerTable({140, 141}, {{"600000", "浦发银行"}, {"000001", "平安银行"}});
    p.ntotalnum = 2;
    return p;
}

ParseRecv bigFunds() { return answerTable({132, 300, 301}, {{"0", "12345678.90", "12345678.90"}}); }

TEST(FundsLineFitsTheWindow, EveryFigureShowsWholeAtEachWindowSize) {
    const QStringList figures = {QStringLiteral("余额:12345678.90"), QStringLiteral("可用:12345678.90"),
                                 QStringLiteral("参考市值:0.00"), QStringLiteral("资产:12345678.90"),
                                 QStringLiteral("参考盈亏:0.00")};
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1440, 900)}) {
        SCOPED_TRACE(size.width());
        TradePageInWindow shown;
        TradeViewsHarness& h = shown.h;
        const QorMainWindow& window = shown.window;
        ETradeUserInfoView* page = shown.open(size, 6102, 6);
        ASSERT_NE(page, nullptr);
        h.advance(0ms);
        h.link.answer(page->tradeindex, 1010, twoPositions());
        h.link.answer(page->tradeindex, 10, bigFunds());

        const QLabel* line = page->barView()->rmbInfoLabel();
        ASSERT_TRUE(line->isVisible());
        const QStringList rows = line->text().split(QLatin1Char('\n'));
        for (const QString& figure : figures) {
            // Each figure on one row, never broken within.
            EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const QString& row) { return row.contains(figure); }),
                      1)
                << figure.toStdString() << " in " << line->text().toStdString();
        }
        // Each row fits the label's width, the rows its height, and the label the window.
        const QFontMetricsF metrics(line->font());
        for (const QString& row : rows)
            EXPECT_LE(metrics.horizontalAdvance(row), line->contentsRect().width()) << row.toStdString();
        EXPECT_LE(metrics.height() * rows.size(), line->height());
        const QRect inWindow(line->mapTo(&window, QPoint(0, 0)), line->size());
        EXPECT_TRUE(window.rect().contains(inWindow))
            << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
        // The positions keep the rest of the page above the line.
        EXPECT_LE(page->barView()->geometry().height(), page->height() / 2);
    }
}

}  // namespace
}  // namespace tradeviewstest
