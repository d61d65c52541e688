// After the trading lock is lifted, or an order of the fast order window went through, the
// pane reads again the list of the page in view: over every query page of the program's
// own function tree (ordinary and credit account), the one query sent is that page's own.
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/ETradeMainView.h"

#include "ProgramPane.h"
#include "TradeViewsHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace tradeviewstest {
namespace {

constexpr std::int32_t kQueryPage = 6102;
constexpr std::int32_t kCancelPage = 6104;
constexpr std::int32_t kRefreshPage = 6105;

class ShownPageRefreshTest : public ::testing::Test {
protected:
    // A pane with the program's pages and the tree the program ships.
    ETradeMainView& makePane(bool credit) {
        h.setCredit(credit);
        return programPane(h, opener, pane);
    }
    static void leaves(const Node& node, std::vector<const Node*>& out) {
        if (node.children.empty() && !node.isGroup && node.ngnid >= 0) out.push_back(&node);
        for (const auto& child : node.children) leaves(*child, out);
    }
    // Runs `action` and answers every query sent from then on, empty, until the pages ask no
    // more (the funds list asks for the funds after its holdings); returns them in order.
    std::vector<SentRequest> answerAll(const std::function<void()>& action) {
        std::vector<SentRequest> all;
        std::size_t from = h.link.sentCount();
        action();
        for (;;) {
            h.advance(100ms);
            const std::vector<SentRequest> sent = h.requests();
            if (sent.size() == from) return all;
            for (std::size_t i = from; i < sent.size(); ++i) {
                h.link.answer(sent[i].objIndex, sent[i].reqIndex, answerTable({}, {}));
                all.push_back(sent[i]);
            }
            from = sent.size();
        }
    }
    static std::string describe(const std::vector<SentRequest>& sent) {
        std::string out;
        for (const SentRequest& r : sent)
            out += "[" + std::to_string(r.reqIndex) + " win " + std::to_string(r.objIndex) + " " +
                std::to_string(r.function()) + "]";
        return out;
    }
    // Opens every query page of the tree in turn and checks what `again` makes it send.
    std::set<std::string> checkEachQueryPage(ETradeMainView& p, const std::function<void()>& again, const char* what) {
        std::vector<const Node*> items;
        leaves(p.funcList()->rootNode(), items);
        std::set<std::string> checked;
        for (const Node* item : items) {
            opener.tradeCalls.clear();
            p.funcList()->OnSelNode(*item);
            if (opener.tradeCalls.size() != 1) continue;
            const RecordingMainView::TradeCall call = opener.tradeCalls.front();
            if (call.typeID != kQueryPage && call.typeID != kCancelPage) continue;
            // What the main view does with the tree's request.
            answerAll([&] {
                p.dealSelect(call.typeID, call.pareOne);
                p.dealTradeProcess(call.code, call.setcode, call.typeID, call.pareOne, call.paraTwo, call.pareThree);
            });
            // The page's own refresh (the toolbar's) tells which queries are its own.
            const std::vector<SentRequest> own =
                answerAll([&] { p.dealTradeProcess(std::string(), 0, kRefreshPage, call.pareOne, -1, std::string()); });
            if (own.empty()) {
                ADD_FAILURE() << item->name << " sends nothing on its own refresh";
                continue;
            }
            const std::vector<SentRequest> sent = answerAll(again);
            EXPECT_EQ(describe(sent), describe(own)) << what << " on " << item->name;
            checked.insert(item->name);
        }
        return checked;
    }

    TradeViewsHarness h;
    RecordingMainView opener;
    std::unique_ptr<ETradeMainView> pane;
};

TEST_F(ShownPageRefreshTest, AnUnlockReadsThePageInViewAgain) {
    for (const bool credit : {false, true}) {
        ETradeMainView& p = makePane(credit);
        const auto unlock = [&] {
            h.hub->clientinfos->m_blocking = true;
            p.showlockscreen();
            h.hub->clientinfos->m_blocking = false;
            p.unlockscreen();
        };
        const std::set<std::string> checked = checkEachQueryPage(p, unlock, "unlock");
        if (!credit) {
            // The pages that share one list object with others, among the rest.
            for (const char* name : {"撤单", "资金股份", "当日委托", "当日成交", "历史成交", "股东列表"})
                EXPECT_TRUE(checked.count(name)) << name;
        } else {
            EXPECT_TRUE(checked.count("资金股份"));
            EXPECT_TRUE(checked.count("    信用资产查询"));
        }
    }
}

TEST_F(ShownPageRefreshTest, AFastOrderReadsThePageInViewAgain) {
    ETradeMainView& p = makePane(false);
    // The main view's call once the fast order window's order went through.
    const std::set<std::string> checked = checkEachQueryPage(
        p, [&] { p.refreshLists(); }, "fast order");
    EXPECT_TRUE(checked.count("当日委托"));
    EXPECT_TRUE(checked.count("当日成交"));
}

}  // namespace
}  // namespace tradeviewstest
