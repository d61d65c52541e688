// What a window does after a box it opened closes: while its session goes on, it carries on;
// once the session ended, the window is left idle (unless it went with the session) and
// what the trader confirmed is told as not sent.
#include "uikit/TradeSessionWatch.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "ui/Alert.h"

#include <QObject>

#include <gtest/gtest.h>
#include <memory>

namespace tradeviewstest {
namespace {

using etrade::ClientInfo;
using etrade::HubState;
using etrade::TradeSessionWatch;

TEST(TradeSessionWatchTest, AfterTheBoxTheWindowIsLeftIdleAndTheTraderToldOnlyWhenTheSessionEnded) {
    const struct {
        const char* name;
        bool replaced;  // the hub replaced its client state while the box was open
        bool loggedInAfter;  // the hub's login flag once the box closed
        bool ownerGoes;
        bool confirmed;
        bool ended;  // what the watch says
        bool settled;  // the window was left idle
        bool told;  // the trader was told it was not sent
    } cases[] = {
        {"the session goes on", false, true, false, true, false, false, false},
        {"ended, confirmed", true, false, false, true, true, true, true},
        {"ended, declined", true, false, false, false, true, true, false},
        {"ended, and a new login came since", true, true, false, true, true, true, true},
        {"logged out, the client state kept", false, false, false, true, true, true, true},
        {"the window went with it, confirmed", true, false, true, true, true, false, true},
        {"the window went with it, declined", true, false, true, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::ScriptedAlertSink alerts;
        HubState state;
        state.clientinfos = std::make_shared<ClientInfo>();
        state.tradeLoginFlag = true;
        auto owner = std::make_unique<QObject>();
        const TradeSessionWatch watch(owner.get(), &state);
        // While the box is open: the session may end (the hub replaces its client state, a
        // new login may follow), and the window may go with it.
        if (c.replaced) state.clientinfos = std::make_shared<ClientInfo>();
        state.tradeLoginFlag = c.loggedInAfter;
        if (c.ownerGoes) owner.reset();
        bool settled = false;
        EXPECT_EQ(watch.endedWhileOpen(c.confirmed, "转账", [&] { settled = true; }), c.ended);
        EXPECT_EQ(settled, c.settled);
        ASSERT_EQ(alerts.shown().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(alerts.shown()[0].text,
                      QStringLiteral("交易登录已结束,转账未发送。\r如需转账,请登录后重新操作。"));
        }
    }
}

}  // namespace
}  // namespace tradeviewstest
