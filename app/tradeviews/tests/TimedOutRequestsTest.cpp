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
            requests.sent(3, owed);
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
        EXPECT_EQ(requests.take(late), stillHeld ? owed.what : std::string());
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
            requests.sent(3, owed);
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
    requests.sent(3, OwedRequest{});
    HubState hub;
    requests.dropAll(&hub);
    EXPECT_EQ(hub.owedRequests.size(), 1u);
    EXPECT_FALSE(requests.out());
}

}  // namespace
}  // namespace tradeviewstest
