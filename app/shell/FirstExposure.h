#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>

class QEvent;
class QWidget;

namespace etrade {

// Makes one call on the main thread right after a window is first on screen, so that work
// the window does not need waits until the user sees it. The call comes at the latest after
// `longest` (a window the platform never exposes), and as soon as the event loop runs when
// the window is not shown at all or already on screen; never inside the constructor.
// Destroying the object drops a call not yet made.
class FirstExposure : public QObject {
public:
    FirstExposure(QWidget* window, std::chrono::milliseconds longest, std::function<void()> then);

    bool called() const { return called_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void callSoon();
    void call();

    std::function<void()> then_;
    QPointer<QObject> watched_;
    QTimer latest_;
    bool called_ = false;
};

}  // namespace etrade
