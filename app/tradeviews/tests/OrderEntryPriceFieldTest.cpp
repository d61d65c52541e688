// The order form's price field: a field the trader has touched is the trader's, and no quote
// fills it again, even emptied; a price the page fills in for the trader is selected, so that
// a price typed next replaces it instead of being appended to it.
#include "OrderEntryFixture.h"

#include "tradeviews/WtOrderKinds.h"

#include "uitestsupport/TypedAndPasted.h"

#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <functional>

namespace tradeviewstest {
namespace {

class OrderEntryPriceFieldTest : public OrderEntryFixture {
protected:
    // The ways a price reaches the form without the trader typing it: the quote, the trade
    // side's quote, and the opener's price (a row clicked on a quote page).
    struct Road {
        const char* name;
        std::function<void(ETradeWTView& page, const char* ask, const char* bid)> fill;
    };
    std::vector<Road> roads() {
        return {
            {"the quote",
             [this](ETradeWTView& page, const char* ask, const char* bid) {
                 h.quotes.answer4651(page.windindex, 1,
                                     {snapshot("600000", 1, std::stof(ask), std::stof(bid), 17.7f, 17.5f)});
             }},
            {"the trade side's quote",
             [this](ETradeWTView& page, const char* ask, const char* bid) {
                 answer(page, 4, answerTable({140, 930, 910, 949, 946}, {{"600000", ask, bid, "17.70", "17.50"}}));
             }},
        };
    }

    std::unique_ptr<ETradeWTView> shownPage(const std::string& code) {
        auto page = makePage(WtOrderKinds::kBuy);
        page->show();
        QApplication::setActiveWindow(page.get());
        type(*page, code);
        return page;
    }
    std::string lastText() const { return h.alerts.shown().back().text.toStdString(); }
};

// Emptied by the trader, the price stays empty through the quotes that follow: Return does not
// offer a price never typed, and a price typed after a pause reads as typed.
TEST_F(OrderEntryPriceFieldTest, AClearedPriceIsNotFilledAgainWhileTheFieldIsTheTraders) {
    for (const Road& road : roads()) {
        SCOPED_TRACE(road.name);
        auto page = shownPage("600000");
        road.fill(*page, "18.46", "18.45");
        ASSERT_EQ(page->gppriceText->text(), QStringLiteral("18.46"));

        page->gppriceText->setFocus();
        QTest::keySequence(page->gppriceText, QKeySequence::SelectAll);
        QTest::keyClick(page->gppriceText, Qt::Key_Backspace);
        ASSERT_TRUE(page->gppriceText->text().isEmpty());
        road.fill(*page, "17.72", "17.71");
        EXPECT_TRUE(page->gppriceText->text().isEmpty());

        page->gpnumText->setText(QStringLiteral("100"));
        const std::size_t before = h.alerts.shown().size();
        page->doneButtonClick();
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        EXPECT_EQ(lastText(), "请输入委托价格!");

        page->gppriceText->setFocus();
        platform::ui::test::typeText(page->gppriceText, QStringLiteral("17.7"));
        road.fill(*page, "17.71", "17.70");
        platform::ui::test::typeText(page->gppriceText, QStringLiteral("8"));
        EXPECT_EQ(page->gppriceText->text(), QStringLiteral("17.78"));

        // A code typed again makes the field the page's again.
        type(*page, "600000");
        road.fill(*page, "18.46", "18.45");
        EXPECT_EQ(page->gppriceText->text(), QStringLiteral("18.46"));
    }
}

// The price the page fills in is selected: a price typed over it replaces it.
TEST_F(OrderEntryPriceFieldTest, APriceThePageFillsInIsReplacedByTheTypedOne) {
    std::vector<Road> ways = roads();
    ways.push_back(
        {"the opener's price", [](ETradeWTView& page, const char* ask, const char*) { page.setGppriceText(ask); }});
    for (const Road& road : ways) {
        SCOPED_TRACE(road.name);
        auto page = shownPage("600000");
        road.fill(*page, "28.94", "28.93");
        ASSERT_EQ(page->gppriceText->text(), QStringLiteral("28.94"));
        // The keys come to the price as the page gives them (Return in the code field).
        page->getEnter(ETradeWTView::kCodeTag);
        ASSERT_TRUE(page->gppriceText->hasFocus());
        platform::ui::test::typeText(page->gppriceText, QStringLiteral("28.95"));
        EXPECT_EQ(page->gppriceText->text(), QStringLiteral("28.95"));

        // Filled while the field has the keys, it is selected as well, also once the window
        // was left and taken back.
        page->gppriceText->clear();
        type(*page, "600000");
        page->gppriceText->setFocus();
        road.fill(*page, "28.94", "28.93");
        ASSERT_EQ(page->gppriceText->text(), QStringLiteral("28.94"));
        QWidget other;
        other.show();
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(&other);
        QCoreApplication::processEvents();
        ASSERT_FALSE(page->gppriceText->hasFocus());
        QApplication::setActiveWindow(page.get());
        QCoreApplication::processEvents();
        ASSERT_TRUE(page->gppriceText->hasFocus());
        platform::ui::test::typeText(page->gppriceText, QStringLiteral("6"));
        EXPECT_EQ(page->gppriceText->text(), QStringLiteral("6"));
    }
}

}  // namespace
}  // namespace tradeviewstest
