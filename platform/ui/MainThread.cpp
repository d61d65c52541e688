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
    // The loop only keeps the time: the call itself runs from the GUI's queue, after the
    // loop's turn, since what it opens (a box waiting for the user) would otherwise hold the
    // loop, and every link with it, until answered. The queue drops it with its context.
    loop->postDelayed(std::chrono::milliseconds(delay), [guard = QPointer<QObject>(context), fn = std::move(fn)] {
        if (guard) post(guard.data(), fn);
    });
}

void MainThread::outsideTurn(QObject* context, std::function<void()> fn) {
    const MainLoop* loop = MainLoop::main();
    if (loop != nullptr && loop->inTurn())
        post(context, std::move(fn));
    else
        fn();
}

}  // namespace platform::ui
