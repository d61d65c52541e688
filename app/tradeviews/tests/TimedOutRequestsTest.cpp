// A request whose late answer can no longer come: one the broker's records can find joins the
// hub's owed requests, once, as it was sent; any other is only forgotten.
#include "tradeviews/TimedOutRequests.h"

#include "quote/HubState.h"

#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

using etrade::HubState;
using etrade::OwedRequest;
using etrade::ParseRecv;
using etrade::TimedOutRequests;

// A buy sent under window index 3 and written ahead as owed for account 10000001.
OwedRequest sendOwedBuy(TimedOutRequests& requests, HubState& hub) {
    OwedRequest owed;
    owed.account = "10000001";
    owed.what = "买入 600000,价格9.50,数量100股";
    requests.sent(3, owed, &hub);
    return owed;
}

TEST(TimedOutRequestsTest, OnlyAnOwedRequestWhoseAnswerCanNoLongerComeJoinsTheHubsOwedRequests) {
    constexpr std::uint64_t kSerial = 7;
    const struct {
        const char* name;
        bool owed;  // sent with what the broker's records find it by
        bool timedOut;  // ended by a time-out of the written request, not an answer
        std::uint64_t gone;  // the serial whose answer will not come
        bool withHub;
        bool joins;
    } cases[] = {
        {"owed, timed out", true, true, kSerial, true, true},
        {"not owed", false, true, kSerial, true, false},
        {"answered in time", true, false, kSerial, true, false},
        {"another request's answer", true, true, kSerial + 1, true, false},
        {"no hub", true, true, kSerial, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimedOutRequests requests;
        OwedRequest owed;
        owed.kind = OwedRequest::Kind::Cancel;
        owed.account = "10000001";
        owed.what = "合同编号16,买入 600000";
        owed.contract = "16";
        if (c.owed)
            requests.sent(3, owed, nullptr);
        else
            requests.sent(3, owed.what);
        EXPECT_EQ(requests.outWhat(), owed.what);
        ParseRecv ending;
        ending.requestSerial = kSerial;
        ending.bsucflag = !c.timedOut;
        ending.bsentflag = true;
        HubState hub;
        requests.ended(ending, &hub);
        ASSERT_TRUE(hub.owedRequests.empty());
        requests.forget(c.gone, c.withHub ? &hub : nullptr);
        ASSERT_EQ(hub.owedRequests.size(), c.joins ? 1u : 0u);
        if (c.joins) {
            EXPECT_EQ(hub.owedRequests[0].what, owed.what);
            EXPECT_EQ(hub.owedRequests[0].contract, "16");
            EXPECT_EQ(hub.owedRequests[0].account, "10000001");
        }
        // Forgotten unless another request's answer went: its own late answer may still come.
        ParseRecv late;
        late.requestSerial = kSerial;
        const bool stillHeld = c.timedOut && c.gone != kSerial;
        EXPECT_EQ(requests.take(late, &hub), stillHeld ? owed.what : std::string());
        requests.forget(kSerial, &hub);
        EXPECT_EQ(hub.owedRequests.size(), c.joins ? 1u : 0u);
    }
}

// However a request's answer became impossible (the link went with it on the wire, or its page
// went with it out or given up), an owed one joins the hub's owed requests at once, once, and
// the hub hears that it joined.
TEST(TimedOutRequestsTest, AnOwedRequestLeftWithNoAnswerToComeJoinsAtOnce) {
    const struct {
        const char* name;
        bool owed;
        std::uint64_t serial;  // the ending's number; 0 the link went
        bool sentFlag;  // the ending says it had been written
        bool pageGoes;  // the page goes after the ending
        bool joins;
    } cases[] = {
        {"link went with it on the wire", true, 0, true, false, true},
        {"link went, not owed", false, 0, true, false, false},
        {"refused before it was written", true, 0, false, false, false},
        {"timed out, page goes", true, 5, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimedOutRequests requests;
        OwedRequest owed;
        owed.what = "买入 600000";
        if (c.owed)
            requests.sent(3, owed, nullptr);
        else
            requests.sent(3, owed.what);
        ParseRecv ending;
        ending.requestSerial = c.serial;
        ending.bsentflag = c.sentFlag;
        HubState hub;
        int told = 0;
        hub.owedJoined = [&] { ++told; };
        requests.ended(ending, &hub);
        if (c.pageGoes) requests.dropAll(&hub);
        ASSERT_EQ(hub.owedRequests.size(), c.joins ? 1u : 0u);
        EXPECT_EQ(told, c.joins ? 1 : 0);
        if (c.joins) {
            EXPECT_EQ(hub.owedRequests[0].what, owed.what);
        }
        // Nothing stays held to join a second time.
        requests.forget(c.serial, &hub);
        requests.dropAll(&hub);
        EXPECT_EQ(hub.owedRequests.size(), c.joins ? 1u : 0u);
    }
    // A page that goes with its request still out: its answer can reach nobody.
    TimedOutRequests requests;
    requests.sent(3, OwedRequest{}, nullptr);
    HubState hub;
    requests.dropAll(&hub);
    EXPECT_EQ(hub.owedRequests.size(), 1u);
    EXPECT_FALSE(requests.out());
}

// A late answer that came while its box waits (the lock, an open box) ends the request at
// once: no way out names it as still out. Should the page go before the box shows, the request
// joins the hub's owed requests carrying the number its answer gave, so that the lookup finds
// its own row though that number rules the row out of every other lookup; a refusal carries
// none, but the broker's words, which the next login tells instead of looking it up. Shown in
// time, it joins nothing.
TEST(TimedOutRequestsTest, AnAnswerCameButUnshownIsNoLongerOutAndJoinsWithItsNumberIfThePageGoes) {
    constexpr std::uint64_t kSerial = 9;
    const struct {
        const char* name;
        OwedRequest::Kind kind;
        bool owed;
        const char* number;  // the answer's 合同号 or 流水号
        const char* refused;  // the refusal's words; nullptr: accepted
        bool shown;  // its box shows before the page goes
        const char* joinsWith;  // the joined request's number; nullptr: none joins
    } cases[] = {
        {"order accepted", OwedRequest::Kind::Order, true, "3", nullptr, false, "3"},
        {"transfer accepted", OwedRequest::Kind::Transfer, true, "SN9", nullptr, false, "SN9"},
        {"order refused", OwedRequest::Kind::Order, true, "", "资金不足", false, ""},
        {"transfer refused, no words", OwedRequest::Kind::Transfer, true, "", "", false, ""},
        {"cancel accepted", OwedRequest::Kind::Cancel, true, "", nullptr, false, "1001"},
        {"cancel refused", OwedRequest::Kind::Cancel, true, "", "委托已成交,不能撤单", false, "1001"},
        {"order accepted, shown", OwedRequest::Kind::Order, true, "3", nullptr, true, nullptr},
        {"order refused, shown", OwedRequest::Kind::Order, true, "", "资金不足", true, nullptr},
        {"repayment, not owed", OwedRequest::Kind::Order, false, "", "资金不足", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubState hub;
        {
            TimedOutRequests requests;
            OwedRequest owed;
            owed.kind = c.kind;
            owed.account = "10000001";
            owed.what = "买入 600000,价格17.93,数量100股";
            if (c.kind == OwedRequest::Kind::Cancel) owed.contract = "1001";
            if (c.owed)
                requests.sent(3, owed, nullptr);
            else
                requests.sent(3, owed.what);
            ParseRecv timeOut;
            timeOut.requestSerial = kSerial;
            timeOut.bsentflag = true;
            requests.ended(timeOut, &hub);
            EXPECT_EQ(TimedOutRequests::allOut().size(), 1u);

            ParseRecv late;
            late.requestSerial = kSerial;
            late.bsucflag = c.refused == nullptr;
            if (c.refused) late.psErrorData = c.refused;
            requests.answered(late, c.number, &hub);
            // Answered: out no more, unless no lookup will ever tell the trader of it.
            EXPECT_EQ(TimedOutRequests::allOut().size(), c.owed ? 0u : 1u);
            EXPECT_EQ(TimedOutRequests::allUntold().size(), c.owed ? 1u : 0u);
            EXPECT_FALSE(requests.holds(3));
            if (c.shown) {
                EXPECT_EQ(requests.take(late, &hub), owed.what);
            }
            requests.dropAll(&hub);
        }
        EXPECT_TRUE(TimedOutRequests::allUntold().empty());
        ASSERT_EQ(hub.owedRequests.size(), c.joinsWith ? 1u : 0u);
        if (!c.joinsWith) continue;
        EXPECT_EQ(hub.owedRequests[0].kind, c.kind);
        EXPECT_EQ(hub.owedRequests[0].what, "买入 600000,价格17.93,数量100股");
        EXPECT_EQ(hub.owedRequests[0].contract, c.joinsWith);
        EXPECT_EQ(hub.owedRequests[0].refusal.value_or("(none)"), c.refused ? c.refused : "(none)");
    }
}

// An owed request is written ahead before it goes (the hub hears of it while it is out) and
// stays so until its outcome is told or it is handed on as owed: then nothing of it is left
// written ahead, so that a kill from then on never has it told a second time. A request no
// lookup finds is never written ahead.
TEST(TimedOutRequestsTest, AnOwedRequestIsWrittenAheadUntilItsOutcomeIsToldOrItIsHandedOn) {
    constexpr std::uint64_t kSerial = 11;
    enum class End { AnsweredInTime, Refused, NotSent, ShownLate, RefusedLate, Forgotten, PageGoes, LinkWent };
    const struct {
        const char* name;
        End end;
        bool owed;  // sent with what the broker's records find it by
        bool joins;  // handed on to the hub's owed requests
    } cases[] = {
        {"answered in time", End::AnsweredInTime, true, false},
        {"refused in time", End::Refused, true, false},
        {"not sent at all", End::NotSent, true, false},
        {"its late answer shown", End::ShownLate, true, false},
        {"its late refusal shown", End::RefusedLate, true, false},
        {"its late answer will not come", End::Forgotten, true, true},
        {"its page goes", End::PageGoes, true, true},
        {"the link went with it on the wire", End::LinkWent, true, true},
        {"not owed", End::PageGoes, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubState hub;
        std::vector<std::size_t> aheadWhenChanged;
        hub.owedChanged = [&] { aheadWhenChanged.push_back(TimedOutRequests::allAhead().size()); };
        TimedOutRequests requests;
        OwedRequest owed;
        owed.account = "10000001";
        owed.what = "买入 600000,价格9.50,数量100股";
        if (c.owed)
            requests.sent(3, owed, &hub);
        else
            requests.sent(3, owed.what);
        // Told before it goes, marked as what a run that ends without closing leaves.
        ASSERT_EQ(aheadWhenChanged, std::vector<std::size_t>(c.owed ? 1 : 0, 1u));
        const std::vector<OwedRequest> ahead = TimedOutRequests::allAhead();
        ASSERT_EQ(ahead.size(), c.owed ? 1u : 0u);
        if (c.owed) {
            EXPECT_EQ(ahead[0].what, owed.what);
            EXPECT_TRUE(ahead[0].fromUnclosedRun);
        }
        const bool timesOut = c.end == End::ShownLate || c.end == End::RefusedLate || c.end == End::Forgotten;
        ParseRecv ending;
        // Written, with no answer: a time-out, or the link gone with it.
        ending.bsentflag = timesOut || c.end == End::LinkWent;
        ending.bsucflag = c.end == End::AnsweredInTime;
        if (c.end == End::Refused) ending.setFailure("1", "-1", "资金不足");
        if (timesOut || c.end == End::PageGoes) ending.requestSerial = kSerial;
        if (c.end != End::PageGoes) requests.ended(ending, &hub);
        if (timesOut) {
            // Given up, its late answer looked out for: still written ahead.
            EXPECT_EQ(TimedOutRequests::allAhead().size(), 1u);
            ParseRecv late;
            late.requestSerial = kSerial;
            late.bsucflag = c.end == End::ShownLate;
            if (c.end == End::Forgotten) {
                requests.forget(kSerial, &hub);
            } else {
                requests.answered(late, late.bsucflag ? "18" : "", &hub);
                // Its box waits: written ahead with the number its answer gave.
                ASSERT_EQ(TimedOutRequests::allAhead().size(), 1u);
                EXPECT_EQ(TimedOutRequests::allAhead()[0].contract, late.bsucflag ? "18" : "");
                EXPECT_EQ(requests.take(late, &hub), owed.what);
            }
        }
        if (c.end == End::PageGoes) requests.dropAll(&hub);
        EXPECT_TRUE(TimedOutRequests::allAhead().empty());
        EXPECT_EQ(hub.owedRequests.size(), c.joins ? 1u : 0u);
        // Handed on: the hub writes it as owed (owedJoined); otherwise struck off at once.
        if (c.owed && !c.joins) {
            ASSERT_FALSE(aheadWhenChanged.empty());
            EXPECT_EQ(aheadWhenChanged.back(), 0u);
        }
        for (const OwedRequest& o : hub.owedRequests) EXPECT_FALSE(o.fromUnclosedRun);
    }
}

// An answer in time whose box waits (for the unlock): the request is out no more, but stays
// written ahead with its number or the broker's words until its box is shown, and is handed
// on with them should the page go first. One not owed is only ended.
TEST(TimedOutRequestsTest, AnAnswerInTimeStaysWrittenAheadUntilItsBoxIsShown) {
    const struct {
        const char* name;
        bool accepted;
        bool pageGoes;
    } cases[] = {
        {"accepted, shown", true, false},
        {"refused, shown", false, false},
        {"accepted, the page goes", true, true},
        {"refused, the page goes", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubState hub;
        TimedOutRequests requests;
        const OwedRequest owed = sendOwedBuy(requests, hub);
        ParseRecv answer;
        answer.bsucflag = c.accepted;
        if (!c.accepted) answer.setFailure("1", "-1", "资金不足");
        const std::uint64_t box = requests.answeredInTime(answer, false, c.accepted ? "15" : "", &hub);
        ASSERT_NE(box, 0u);
        EXPECT_FALSE(requests.out());
        EXPECT_TRUE(TimedOutRequests::allOut().empty());
        EXPECT_EQ(TimedOutRequests::allUntold().size(), 1u);
        const std::vector<OwedRequest> ahead = TimedOutRequests::allAhead();
        ASSERT_EQ(ahead.size(), 1u);
        EXPECT_EQ(ahead[0].contract, c.accepted ? "15" : "");
        EXPECT_EQ(ahead[0].refusal.value_or("(none)"), c.accepted ? "(none)" : "资金不足");
        if (c.pageGoes) {
            requests.dropAll(&hub);
            EXPECT_TRUE(requests.handedOver(box));
            ASSERT_EQ(hub.owedRequests.size(), 1u);
            EXPECT_EQ(hub.owedRequests[0].contract, c.accepted ? "15" : "");
            EXPECT_EQ(hub.owedRequests[0].refusal.value_or("(none)"), c.accepted ? "(none)" : "资金不足");
            EXPECT_EQ(requests.take(box, &hub), "");
        } else {
            EXPECT_FALSE(requests.handedOver(box));
            EXPECT_EQ(requests.take(box, &hub), owed.what);
            EXPECT_TRUE(hub.owedRequests.empty());
        }
        EXPECT_TRUE(TimedOutRequests::allAhead().empty());
        EXPECT_TRUE(TimedOutRequests::allUntold().empty());
    }
    TimedOutRequests plain;
    plain.sent(3, "现金还款 100元");
    ParseRecv accepted;
    accepted.bsucflag = true;
    EXPECT_EQ(plain.answeredInTime(accepted, false, "", nullptr), 0u);
    EXPECT_FALSE(plain.out());
    EXPECT_TRUE(TimedOutRequests::allOut().empty());
}

// An owed request's answer in time that no box tells (its outcome unknown, a refusal whose
// words are not for the customer, or one that never went) ends it as `ended` does: nothing
// stays written ahead or untold for a box that will not open.
TEST(TimedOutRequestsTest, AnAnswerInTimeNoBoxTellsEndsTheRequest) {
    struct Case {
        const char* name;
        bool sent;  // the request had been written: its outcome unknown
        bool tip;
        bool unsent;
    };
    const Case cases[] = {
        {"outcome unknown", true, true, false},
        {"a refusal not told", false, false, false},
        {"never went", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HubState hub;
        TimedOutRequests requests;
        sendOwedBuy(requests, hub);
        ParseRecv answer;
        answer.setFailure("1", "-1", "接收应答超时");
        answer.bsentflag = c.sent;
        answer.btipflag = c.tip;
        EXPECT_EQ(requests.answeredInTime(answer, c.unsent, "", &hub), 0u);
        EXPECT_FALSE(requests.out());
        EXPECT_TRUE(TimedOutRequests::allUntold().empty());
        EXPECT_TRUE(TimedOutRequests::allAhead().empty());
    }
}

// A page looks out for the late answers of kKept requests given up at most: the ninth given up
// hands the oldest on as owed, as its link going would, so that it stays written down and the
// next lookup (a login's, after a restart) tells it. One no lookup finds is only forgotten.
TEST(TimedOutRequestsTest, TheOldestGivenUpPastWhatAPageKeepsIsHandedOnAsOwed) {
    for (const bool owed : {true, false}) {
        SCOPED_TRACE(owed ? "owed" : "not owed");
        HubState hub;
        std::size_t joined = 0;
        hub.owedJoined = [&] { ++joined; };
        TimedOutRequests requests;
        for (std::uint64_t i = 1; i <= TimedOutRequests::kKept + 1; ++i) {
            OwedRequest order;
            order.account = "10000001";
            order.what = "买入 600000,价格9.50,数量" + std::to_string(i * 100) + "股";
            if (owed)
                requests.sent(3, order, &hub);
            else
                requests.sent(3, order.what);
            ParseRecv timeOut;
            timeOut.bsentflag = true;
            timeOut.requestSerial = i;
            requests.ended(timeOut, &hub);
        }
        ASSERT_EQ(hub.owedRequests.size(), owed ? 1u : 0u);
        EXPECT_EQ(joined, owed ? 1u : 0u);
        // What the file keeps: the oldest as owed, the others written ahead; none twice.
        const std::vector<OwedRequest> ahead = TimedOutRequests::allAhead();
        EXPECT_EQ(ahead.size(), owed ? TimedOutRequests::kKept : 0u);
        if (owed) {
            EXPECT_EQ(hub.owedRequests[0].what, "买入 600000,价格9.50,数量100股");
            EXPECT_FALSE(hub.owedRequests[0].fromUnclosedRun);
            for (const OwedRequest& o : ahead) EXPECT_NE(o.what, hub.owedRequests[0].what);
        }
        // Its late answer will not come any more: nothing joins twice.
        EXPECT_EQ(requests.forget(1, &hub), std::string());
        EXPECT_EQ(hub.owedRequests.size(), owed ? 1u : 0u);
    }
}

}  // namespace
}  // namespace tradeviewstest
