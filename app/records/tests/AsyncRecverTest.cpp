/*
 * Drives the registry that hands out numbered indexes to receivers and forwards trade and quote
 * answers by index. Receivers are registered by raw pointer, then answers are sent through the two
 * OnReceive overloads, and the tests look at what the fake receivers recorded. The onTrade hook
 * lets a test act from inside a handler, which is how re-entrant removal, registration and
 * destruction are covered. The registry is declared before its receivers, so the receivers are
 * destroyed first.
 */
#include "records/AsyncRecver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace etrade;

namespace {

// Records every call it gets.
class FakeReceiver : public AsyncRecvDelegate {
public:
    using AsyncRecvDelegate::OnReceiveData;

    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override {
        tradeCalls.push_back({reqIndex, parser});
        // Runs after the call is recorded, and no member is touched once it returns, because a
        // hook may destroy this very receiver.
        if (onTrade) onTrade();
        return false;  // the registry ignores the result
    }

    void OnReceiveData(std::int32_t reqid, std::int32_t funcId, const HqResultData& hqResult) override {
        // Keeps only the numbers, so a test checks routing and argument order without holding on
        // to the payload.
        quoteCalls.push_back({reqid, funcId, hqResult.resultStat, hqResult.receiveLen});
    }

    struct TradeCall {
        std::int32_t reqIndex;
        // Shares ownership of the table, so a test can check that the very same object arrived and
        // not a copy.
        std::shared_ptr<ParseRecv> parser;
    };
    struct QuoteCall {
        std::int32_t reqid, funcId, stat, len;
    };
    std::vector<TradeCall> tradeCalls;
    std::vector<QuoteCall> quoteCalls;
    std::function<void()> onTrade;
};

// Handles trade answers only, like the key-handshake and reconnection objects.
class TradeOnlyReceiver : public AsyncRecvDelegate {
public:
    using AsyncRecvDelegate::OnReceiveData;
    bool OnReceiveData(std::int32_t, const std::shared_ptr<ParseRecv>&) override {
        ++trades;
        return true;
    }
    int trades = 0;
};

}  // namespace

TEST(AsyncRecver, GivesIndexesInOrderAndNeverReusesARemovedOne) {
    AsyncRecver registry;
    FakeReceiver a, b, c;
    EXPECT_EQ(registry.SetWinobjs(&a), 1);
    EXPECT_EQ(registry.SetWinobjs(&b), 2);
    registry.RemoveWinObjs(1);
    // Index 1 is free again by now, yet the next unused number is given. A late answer for the
    // removed receiver therefore cannot reach the new one.
    EXPECT_EQ(registry.SetWinobjs(&c), 3);
    EXPECT_EQ(registry.count(), 2u);
}

TEST(AsyncRecver, AbsentReceiverIsNotRegistered) {
    AsyncRecver registry;
    EXPECT_EQ(registry.SetWinobjs(nullptr), -1);
    FakeReceiver a;
    // The refused call used up no number: the first real receiver still gets 1.
    EXPECT_EQ(registry.SetWinobjs(&a), 1);
}

TEST(AsyncRecver, DispatchesTradeAndQuoteAnswersToTheRegisteredReceiver) {
    AsyncRecver registry;
    FakeReceiver a, b;
    registry.SetWinobjs(&a);
    const std::int32_t ib = registry.SetWinobjs(&b);

    auto table = std::make_shared<ParseRecv>();
    table->psErrorNum = "-100";
    EXPECT_TRUE(registry.OnReceive(ib, 7, table));
    ASSERT_EQ(b.tradeCalls.size(), 1u);
    EXPECT_EQ(b.tradeCalls[0].reqIndex, 7);
    EXPECT_EQ(b.tradeCalls[0].parser, table);

    HqResultData answer;
    answer.resultStat = 1;
    answer.resultData = Bytes(20, 0xAB);
    answer.receiveLen = 20;
    // The channel passes the function code as request id and the view's request index as
    // assistant id; the receiver gets them in that order.
    EXPECT_TRUE(registry.OnReceive(ib, 4600, 203, answer));
    ASSERT_EQ(b.quoteCalls.size(), 1u);
    EXPECT_EQ(b.quoteCalls[0].reqid, 4600);
    EXPECT_EQ(b.quoteCalls[0].funcId, 203);
    EXPECT_EQ(b.quoteCalls[0].stat, 1);
    EXPECT_EQ(b.quoteCalls[0].len, 20);
    // The first receiver holds index 1 and must see nothing of answers sent to index 2.
    EXPECT_TRUE(a.tradeCalls.empty());
    EXPECT_TRUE(a.quoteCalls.empty());
}

TEST(AsyncRecver, DispatchToAnIndexWithoutEntryCallsNothingAndAnswersTrue) {
    AsyncRecver registry;
    FakeReceiver a;
    const std::int32_t ia = registry.SetWinobjs(&a);
    registry.RemoveWinObjs(ia);
    registry.RemoveWinObjs(ia);  // again: no effect
    registry.RemoveWinObjs(-1);

    // Covers a removed index, zero, negatives, 2 as the next number not yet given out, and a value
    // beyond the 16-bit range. Each is accepted and dropped.
    for (std::int32_t index : {ia, 0, -1, -32768, 2, 99999}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(registry.OnReceive(index, 1, std::make_shared<ParseRecv>()));
        EXPECT_TRUE(registry.OnReceive(index, 1, 0, HqResultData{}));
    }
    EXPECT_TRUE(a.tradeCalls.empty());
    EXPECT_TRUE(a.quoteCalls.empty());
}

TEST(AsyncRecver, NegativeRemovalLeavesEntriesAlone) {
    AsyncRecver registry;
    FakeReceiver a;
    registry.SetWinobjs(&a);
    registry.RemoveWinObjs(-1);
    // The first registration gets 1, so the literal is the receiver's index. A null table is
    // passed on as it is and still counts as a call.
    registry.OnReceive(1, 5, nullptr);
    EXPECT_EQ(a.tradeCalls.size(), 1u);
}

TEST(AsyncRecver, ReceiverMayRemoveItselfInsideItsHandler) {
    AsyncRecver registry;
    FakeReceiver a;
    const std::int32_t ia = registry.SetWinobjs(&a);
    FakeReceiver late;
    // The handler calls back into the registry in the middle of a dispatch, so a non-recursive
    // lock held across the handler would deadlock here.
    a.onTrade = [&] {
        registry.RemoveWinObjs(ia);
        registry.SetWinobjs(&late);  // registering from a handler must not block either
    };
    EXPECT_TRUE(registry.OnReceive(ia, 1, nullptr));
    EXPECT_EQ(a.tradeCalls.size(), 1u);
    EXPECT_TRUE(registry.OnReceive(ia, 2, nullptr));
    EXPECT_EQ(a.tradeCalls.size(), 1u);  // later answers for that index are dropped
}

TEST(AsyncRecver, ReceiverWithoutQuoteHandlingTakesTheDefault) {
    AsyncRecver registry;
    TradeOnlyReceiver handshake;
    const std::int32_t index = registry.SetWinobjs(&handshake);
    HqResultData failedProxy;  // resultStat 0, assistant id 0
    // The four-argument overload carries a quote answer. This receiver overrides only the trade
    // handler, so the inherited quote handler takes it and trades stays 0.
    EXPECT_TRUE(registry.OnReceive(index, 99, 0, failedProxy));
    EXPECT_EQ(handshake.trades, 0);
    registry.OnReceive(index, 99, nullptr);
    EXPECT_EQ(handshake.trades, 1);
}

TEST(AsyncRecver, TwoRegistriesCountIndependently) {
    AsyncRecver quotes, trades;
    FakeReceiver view, other;
    // Registering the other receiver here first makes index 2 mean different objects: the view in
    // trades, the other one in quotes. An answer that went to the wrong registry would show up in
    // the wrong list.
    trades.SetWinobjs(&other);
    EXPECT_EQ(quotes.SetWinobjs(&view), 1);
    EXPECT_EQ(trades.SetWinobjs(&view), 2);
    EXPECT_EQ(quotes.SetWinobjs(&other), 2);

    quotes.OnReceive(2, 4600, 1, HqResultData{});
    trades.OnReceive(2, 8, nullptr);
    EXPECT_EQ(other.quoteCalls.size(), 1u);
    EXPECT_TRUE(other.tradeCalls.empty());
    EXPECT_EQ(view.tradeCalls.size(), 1u);
    EXPECT_TRUE(view.quoteCalls.empty());
}

TEST(AsyncRecver, DestroyedReceiverIsNeverCalled) {
    AsyncRecver registry;
    std::int32_t index = 0;
    {
        auto view = std::make_unique<FakeReceiver>();
        index = registry.SetWinobjs(view.get());
        EXPECT_EQ(registry.count(), 1u);
    }  // the view's window closed it without unregistering
    // The entry went away with the receiver although nobody called RemoveWinObjs. Otherwise the
    // registry would keep a dangling pointer and the dispatches below would call through it.
    EXPECT_EQ(registry.count(), 0u);
    EXPECT_TRUE(registry.OnReceive(index, 1, nullptr));
    EXPECT_TRUE(registry.OnReceive(index, 1, 0, HqResultData{}));
}

TEST(AsyncRecver, ACopiedReceiverIsNotRegistered) {
    AsyncRecver registry;
    FakeReceiver original;
    const std::int32_t index = registry.SetWinobjs(&original);
    {
        // A copy that took over the registration would clear the original's entry when it is
        // destroyed at the end of this block.
        FakeReceiver copy = original;
        (void)copy;
    }  // destroying the copy must not drop the original's entry
    registry.OnReceive(index, 3, nullptr);
    EXPECT_EQ(original.tradeCalls.size(), 1u);
}

TEST(AsyncRecver, ReceiverMayDestroyItselfInsideItsHandler) {
    AsyncRecver registry;
    auto view = std::make_unique<FakeReceiver>();
    const std::int32_t index = registry.SetWinobjs(view.get());
    // Captures the pointer by reference, so the handler destroys the receiver it is running in.
    // The registry must not use the receiver after the handler returns.
    view->onTrade = [&] { view.reset(); };
    EXPECT_TRUE(registry.OnReceive(index, 1, nullptr));
    EXPECT_EQ(view, nullptr);
    EXPECT_TRUE(registry.OnReceive(index, 1, nullptr));
}

TEST(AsyncRecver, IndexesStayWithinSixteenBitsAndReuseFreedOnesAfterTheRangeIsUsed) {
    AsyncRecver registry;
    std::vector<std::unique_ptr<FakeReceiver>> views;
    for (std::int32_t i = 1; i <= AsyncRecver::kMaxWindowIndex; ++i) {
        views.push_back(std::make_unique<FakeReceiver>());
        // Stops at the first mismatch, because the steps below rely on views[i - 1] holding index
        // i.
        ASSERT_EQ(registry.SetWinobjs(views.back().get()), i);
    }
    FakeReceiver extra;
    EXPECT_EQ(registry.SetWinobjs(&extra), -1);  // every addressable index is in use

    registry.RemoveWinObjs(40);
    // The vector counts from 0, so element 99 holds index 100. One index is freed by removal and
    // the other by destruction, and both must become available again.
    views[99].reset();  // index 100 dies without unregistering
    EXPECT_EQ(registry.SetWinobjs(&extra), 40);
    FakeReceiver another;
    EXPECT_EQ(registry.SetWinobjs(&another), 100);

    // Index 40 now leads to its new holder, not to views[39], which is still alive but was
    // removed.
    registry.OnReceive(40, 1, nullptr);
    EXPECT_EQ(extra.tradeCalls.size(), 1u);
}

// A released index stays while the channel owes anything under it, so that each answer
// still owed reaches its receiver, and goes with the last one; with nothing owed it goes at
// once.
TEST(AsyncRecver, AReleasedIndexGoesWithTheLastAnswerOwedUnderIt) {
    AsyncRecver recver;
    FakeReceiver receiver;
    const std::int32_t index = recver.SetWinobjs(&receiver);
    int owed = 2;  // answers the channel still owes under the index
    recver.setOwed([&](std::int32_t i) { return i == index && owed > 0; });
    // The count drops inside the handler, so the registry has to ask again after the handler
    // returns. On the second answer it goes from 1 to 0 and the entry must be gone at once; asking
    // beforehand would still see 1 and keep it.
    receiver.onTrade = [&] { --owed; };
    recver.ReleaseWinObjs(index);
    EXPECT_EQ(recver.count(), 1u);
    recver.OnReceive(index, 5, std::make_shared<ParseRecv>());
    EXPECT_EQ(recver.count(), 1u);
    recver.OnReceive(index, 51, std::make_shared<ParseRecv>());
    EXPECT_EQ(recver.count(), 0u);
    // Comes after the last answer owed, so it is dropped and the receiver's list stays at two.
    recver.OnReceive(index, 4, std::make_shared<ParseRecv>());
    ASSERT_EQ(receiver.tradeCalls.size(), 2u);
    EXPECT_EQ(receiver.tradeCalls[1].reqIndex, 51);

    const std::int32_t idle = recver.SetWinobjs(&receiver);
    recver.ReleaseWinObjs(idle);
    EXPECT_EQ(recver.count(), 0u);
}
