/*
 * The tests pair a callback with a lifetime handle and a bound param, send answers through the
 * resulting record, and check both the returned bool and what the callback saw. AnswerReceiver
 * supplies the live case. The other tests let the token or the shared owner die, or leave out the
 * receiver or the callback, and then expect Send to return false without running anything.
 */
#include "bridge/SessionCallParam.h"

#include "foundation/LivenessToken.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge {
namespace {

// A caller that records what it was called back with.
struct AnswerReceiver {
    platform::LivenessToken token;
    std::vector<std::string> seen;

    // The lambda captures this, so the receiver must stay at its address while the record is in
    // use; the watch on token lets the record notice when it is gone.
    SessionCallParam Record(Value param) {
        return SessionCallParam(
            token.watch(),
            [this](const Value& answer, const Value& p) {
                seen.push_back(answer.description() + "/" + p.description());
            },
            std::move(param));
    }
};

TEST(SessionCallParamTest, LiveReceiverGetsTheAnswerAndItsOwnParam) {
    AnswerReceiver receiver;
    const SessionCallParam record = receiver.Record("page-7");
    EXPECT_TRUE(record.RespondsToSel());
    EXPECT_TRUE(record.Send("answer"));
    EXPECT_TRUE(record.Send(Value()));
    // A null value still counts as an answer: its description is empty, so the second entry is
    // just "/" and the param.
    EXPECT_EQ(receiver.seen, (std::vector<std::string>{"answer/page-7", "/page-7"}));
    EXPECT_EQ(*record.Param().text(), "page-7");
}

TEST(SessionCallParamTest, ReceiverGoneBeforeTheAnswerIsNotCalled) {
    bool called = false;
    std::optional<SessionCallParam> record;
    {
        platform::LivenessToken token;
        record.emplace(token.watch(), [&called](const Value&, const Value&) { called = true; });
    }
    EXPECT_FALSE(record->RespondsToSel());
    EXPECT_FALSE(record->Send("late"));
    EXPECT_FALSE(called);
}

TEST(SessionCallParamTest, SharedReceiverIsHeldWeaklyAndPinnedDuringTheCall) {
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> seenDuringCall;
    SessionCallParam record(owner, [&](const Value&, const Value&) {
        seenDuringCall = owner;
        owner.reset();  // the caller lets go during its own callback
        EXPECT_FALSE(seenDuringCall.expired());
    });
    EXPECT_EQ(owner.use_count(), 1);  // the record keeps no strong reference
    EXPECT_TRUE(record.Send(1));
    // The reset inside the callback dropped the last outside reference, so the int dies once Send
    // lets go of its pin.
    EXPECT_TRUE(seenDuringCall.expired());
    EXPECT_FALSE(record.Send(2));
}

TEST(SessionCallParamTest, RecordWithoutReceiverOrSelectorCallsNothing) {
    int calls = 0;
    const SessionCallParam noReceiver(WeakReceiver(), [&calls](const Value&, const Value&) { ++calls; });
    EXPECT_FALSE(noReceiver.Send(1));
    AnswerReceiver receiver;
    const SessionCallParam noSelector(receiver.token.watch(), nullptr);
    EXPECT_FALSE(noSelector.RespondsToSel());
    EXPECT_FALSE(noSelector.Send(1));
    EXPECT_FALSE(SessionCallParam().Send(1));
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace bridge
