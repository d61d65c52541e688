#pragma once
// A window manager hands the keys, as a box goes from the screen, to the window under it: on
// the box's unmap, before the program's own word on where they go. Made on the box, it goes
// with it.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace platform::ui::test {

class ManagerHandsTheKeysOn : public QObject {
public:
    ManagerHandsTheKeysOn(QWidget* box, QWidget* under) : QObject(box), under_(under) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && under_) under_->activateWindow();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> under_;
};

}  // namespace platform::ui::test
