// The order forms' code field: a click into it while it holds a whole code chooses that code,
// so that the next code typed replaces it; with less than a code the click only places the
// cursor, and a drag chooses what it covers.
#include "OrderEntryFixture.h"

#include "tradeviews/WtOrderKinds.h"

#include "uitestsupport/TypedAndPasted.h"

#include <QApplication>
#include <QTest>

namespace tradeviewstest {
namespace {

class OrderCodeFieldClickTest : public OrderEntryFixture {
protected:
    std::unique_ptr<ETradeWTView> shownPage(bool fast) {
        auto page = makePage(WtOrderKinds::kBuy, fast);
        page->show();
        QApplication::setActiveWindow(page.get());
        return page;
    }
    static QPoint middleOf(const QWidget* field) { return field->rect().center(); }
};

// On the order page and in the fast order window, whether the code was typed or handed in by
// the opener (as the quote page's order keys do), a click into the full field and a code typed
// give the code typed.
TEST_F(OrderCodeFieldClickTest, AClickIntoAWholeCodeLetsTheNextCodeReplaceIt) {
    for (const bool fast : {false, true}) {
        for (const bool handed : {false, true}) {
            SCOPED_TRACE(std::string(fast ? "fast window" : "order page") + (handed ? ", handed in" : ", typed"));
            auto page = shownPage(fast);
            CustonTextField* field = page->gpcodeText;
            if (handed) {
                page->setGpcodeText("600030", 1);
                page->onviewWillAppear();
            } else {
                field->setFocus();
                platform::ui::test::typeText(field, QStringLiteral("300034"));
            }
            const QString before = field->text();
            ASSERT_EQ(before.size(), 6);
            QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, middleOf(field));
            EXPECT_TRUE(field->hasFocus());
            EXPECT_EQ(field->selectedText(), before);
            platform::ui::test::typeText(field, QStringLiteral("600000"));
            EXPECT_EQ(field->text(), QStringLiteral("600000"));
            // Clicked again, the whole code stays chosen.
            QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, middleOf(field));
            EXPECT_EQ(field->selectedText(), QStringLiteral("600000"));
        }
    }
}

// Less than a code takes the cursor where the click falls; a drag over a whole code chooses
// only what it covers.
TEST_F(OrderCodeFieldClickTest, APartialCodeTakesTheCursorAndADragChoosesWhatItCovers) {
    auto page = shownPage(false);
    CustonTextField* field = page->gpcodeText;
    field->setFocus();
    platform::ui::test::typeText(field, QStringLiteral("3000"));
    const int y = middleOf(field).y();
    // The middle of the points a click would put the cursor at `position` from.
    const auto at = [field, y](int position) {
        int first = -1, last = -1;
        for (int x = 0; x < field->width(); ++x) {
            if (field->cursorPositionAt(QPoint(x, y)) != position) continue;
            if (first < 0) first = x;
            last = x;
        }
        return QPoint((first + last) / 2, y);
    };
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, at(1));
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 1);
    platform::ui::test::typeText(field, QStringLiteral("6"));
    EXPECT_EQ(field->text(), QStringLiteral("36000"));

    field->setText(QStringLiteral("300034"));
    const QPoint from = at(0);
    const QPoint to = at(3);
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(field, to);
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(field->selectedText(), QStringLiteral("300"));
}

}  // namespace
}  // namespace tradeviewstest
