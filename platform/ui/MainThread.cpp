#include "ui/MainThread.h"

#include "foundation/MainLoop.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace platform::ui {

void MainThread::post(QObject* context, std::function<void()> fn) {
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void MainThread::after(int ms, QObject* context, std::function<void()> fn) {
    const int delay = ms < 0 ? 0 : ms;
    MainLoop* loop = MainLoop::main();
    if (loop == nullptr) {
        QTimer::singleShot(delay, context, std::move(fn));
        return;
    }
    // The loop knows nothing of Qt objects: the call checks that its context still exists.
    loop->postDelayed(std::chrono::milliseconds(delay), [guard = QPointer<QObject>(context), fn = std::move(fn)] {
        if (guard) {
            fn();
        }
    });
}

}  // namespace platform::ui
