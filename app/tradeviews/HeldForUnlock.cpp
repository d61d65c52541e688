/*
 * Keeps waiting callbacks in one process-wide list: hold appends without checking the lock itself,
 * drop removes by context, and release posts the rest.
 */
#include "tradeviews/HeldForUnlock.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"

#include "ui/MainThread.h"

#include <utility>
#include <vector>

namespace etrade {

namespace {

struct HeldTelling {
    QPointer<QObject> context;
    std::function<void()> tell;
};

std::vector<HeldTelling>& heldTellings() {
    static std::vector<HeldTelling> held;
    return held;
}

}  // namespace

bool HeldForUnlock::locked(const HubState* state) {
    return state && state->clientinfos && state->clientinfos->m_blocking;
}

void HeldForUnlock::hold(QObject* context, std::function<void()> tell) {
    heldTellings().push_back({context, std::move(tell)});
}

void HeldForUnlock::drop(const QObject* context) {
    std::erase_if(heldTellings(), [context](const HeldTelling& held) { return held.context == context; });
}

void HeldForUnlock::release() {
    // The list is emptied before the loop starts, so a callback that holds itself again joins a
    // new list and waits for the next unlock.
    for (HeldTelling& held : std::exchange(heldTellings(), {}))
        if (held.context) platform::ui::MainThread::post(held.context.data(), std::move(held.tell));
}

}  // namespace etrade
