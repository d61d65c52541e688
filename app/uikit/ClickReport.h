#pragma once

#include "ui/MainThread.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

namespace etrade {

// Reports a click of `owner` to its target on the next turn of the event loop: nothing when
// the target or the action is unset now or by then, or when the owner is gone first. The
// target and action are the owner's own members, named by member pointers and read again
// through a guarded pointer to the owner when the turn comes, so a report that outlives its
// owner touches nothing of it.
template <typename Owner, typename Action, typename... Args>
void postClickReport(Owner* owner, QPointer<QObject> Owner::*target, Action Owner::*action, Args... args) {
    if (!(owner->*target) || !(owner->*action)) {
        return;
    }
    QPointer<Owner> guard(owner);
    platform::ui::MainThread::post(owner, [guard, target, action, args...] {
        Owner* self = guard.data();
        if (self && self->*target && self->*action) {
            (self->*action)(args...);
        }
    });
}

// Sets a view's opacity, making its opacity effect the first time.
inline void setViewOpacity(QWidget* view, float alpha) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

}  // namespace etrade
