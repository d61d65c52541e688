// A code typed while the server did not answer: its lookup went unanswered and the funds
// stayed blank. When the link answers again (the lookup's own late answer, the session back)
// the code is looked up afresh and the funds shown.
#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/WtOrderKinds.h"

#include "OrderEntryPaneFixture.h"

#include "foundation/ResourceLocator.h"

#include <functional>

namespace tradeviewstest {
namespace {

using OrderEntryLookupAgainTest = OrderEntryPaneFixture;

TEST_F(OrderEntryLookupAgainTest, AnUnansweredLookupIsAskedAgainWhenTheLinkAnswersAgain) {
    const struct {
        const char* name;
        std::int32_t unanswered;  // the lookup that timed out: the rules, or the funds after them
        std::function<void(ETradeMainView&, ETradeWTView&)> linkBack;
    } cases[] = {
        {"the rules' late answer", 133,
         [this](ETradeMainView&, ETradeWTView& page) {
             EXPECT_TRUE(
                 h.link.areceiver().OnLateAnswer(page.tradeindex, 133, std::make_shared<ParseRecv>(rulesOf600000())));
         }},
        {"the funds' late answer", 51,
         [this](ETradeMainView&, ETradeWTView& page) {
             EXPECT_TRUE(h.link.areceiver().OnLateAnswer(page.tradeindex, 51,
                                                         std::make_shared<ParseRecv>(fundsOf600000("1.00"))));
         }},
        // The pane's call when the session is current again after a reconnection.
        {"the session back", 133, [](ETradeMainView& p, ETradeWTView&) { p.refreshLists(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeWTView& page = buyPage(makePane());
        type(page, "600000");
        page.OnUpdateSetCode(1);
        if (c.unanswered == 51) answer(page, 133, rulesOf600000());
        answer(page, c.unanswered, sentTimeOut());
        h.advance(100ms);
        ASSERT_TRUE(text(page.moneynumText).empty());
        const std::size_t lookups = sent(133).size();

        c.linkBack(*pane, page);
        h.advance(100ms);
        ASSERT_EQ(sent(133).size(), lookups + 1);
        EXPECT_EQ(sent(133).back().field("F140"), "600000");
        answer(page, 133, rulesOf600000());
        answer(page, 51, fundsOf600000("108095.00"));
        EXPECT_EQ(text(page.moneynumText), "108095.00");

        // Asked once: the link answering again later asks nothing more.
        c.linkBack(*pane, page);
        h.advance(100ms);
        EXPECT_EQ(sent(133).size(), lookups + 1);
    }
}

// A lookup that is only slow is not asked twice, and a code typed since is left alone.
TEST_F(OrderEntryLookupAgainTest, OnlyAnUnansweredLookupOfTheCodeShownIsAskedAgain) {
    ETradeWTView& page = buyPage(makePane());
    type(page, "600000");
    page.OnUpdateSetCode(1);
    h.advance(100ms);
    const std::size_t lookups = sent(133).size();
    pane->refreshLists();
    h.advance(100ms);
    EXPECT_EQ(sent(133).size(), lookups);

    answer(page, 133, sentTimeOut());
    type(page, "600010");
    page.OnUpdateSetCode(1);
    h.advance(100ms);
    const std::size_t typed = sent(133).size();
    ASSERT_EQ(typed, lookups + 1);
    pane->refreshLists();
    h.advance(100ms);
    EXPECT_EQ(sent(133).size(), typed);
}

}  // namespace
}  // namespace tradeviewstest
