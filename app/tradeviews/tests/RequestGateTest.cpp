// What the gate every account-changing request passes after its confirmation decides: an
// ended session holds back either answer, a locked pane or an unseen late answer a confirmed
// one only; the window is then left idle, and the trader told what did not go and why (the
// ended session first, whatever else held).
#include "tradeviews/RequestGate.h"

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
using etrade::RequestGate;
using Stop = etrade::RequestGate::Stop;

TEST(RequestGateTest, WhatWasConfirmedGoesOnlyUnderItsSessionUnlockedWithNoAnswerUnseen) {
    const struct {
        const char* name;
        bool ends;  // the session ends while the box is open
        bool locks;  // the idle lock covers the pane while it is open
        bool answerWaiting;
        bool confirmed;
        bool held;  // nothing may be sent
        Stop toldWhy;  // None: nothing told
    } cases[] = {
        {"nothing happened", false, false, false, true, false, Stop::None},
        {"locked, confirmed", false, true, false, true, true, Stop::Locked},
        {"locked, declined", false, true, false, false, false, Stop::None},
        {"an answer unseen, confirmed", false, false, true, true, true, Stop::AnswerWaiting},
        {"an answer unseen, declined", false, false, true, false, false, Stop::None},
        {"locked with an answer unseen", false, true, true, true, true, Stop::Locked},
        {"ended", true, false, false, true, true, Stop::SessionEnded},
        {"ended, declined", true, false, false, false, true, Stop::None},
        {"ended while locked", true, true, true, true, true, Stop::SessionEnded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::ScriptedAlertSink alerts;
        HubState state;
        state.clientinfos = std::make_shared<ClientInfo>();
        state.tradeLoginFlag = true;
        QObject owner;
        const RequestGate gate(&owner, &state);
        if (c.locks) state.clientinfos->m_blocking = true;
        if (c.ends) state.clientinfos = std::make_shared<ClientInfo>();
        bool settled = false;
        EXPECT_EQ(gate.holdsBack(
                      c.confirmed, "委托", [&] { settled = true; }, c.answerWaiting),
                  c.held);
        EXPECT_EQ(settled, c.held);
        EXPECT_EQ(alerts.shown().size(), c.toldWhy == Stop::None ? 0u : 1u);
        if (c.toldWhy != Stop::None && !alerts.shown().empty()) {
            EXPECT_EQ(alerts.shown()[0].text.toStdString(), RequestGate::notSentText(c.toldWhy, "委托"));
        }
    }
}

}  // namespace
}  // namespace tradeviewstest
