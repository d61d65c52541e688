#include "shell/QorMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>

namespace etrade {

QorMainWindow::QorMainWindow() {
    setMouseTracking(true);
    // Panes that ignore mouse movement never see it, so it is watched application-wide.
    qApp->installEventFilter(this);
}

QorMainWindow::~QorMainWindow() { qApp->removeEventFilter(this); }

QSizeF QorMainWindow::frameForView() const {
    const QWidget* content = centralWidget();
    const QSizeF inner = content ? QSizeF(content->size()) : QSizeF(size());
    return {inner.width(), inner.height() + kTitleBarHeight};
}

void QorMainWindow::closeEvent(QCloseEvent* event) {
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && onClose) onClose();
}

bool QorMainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this && onMouseMove)
            onMouseMove();
        break;
    case QEvent::KeyPress:
        // The trader answering a box with Return is at the desk as much as one typing here.
        if (watched->isWidgetType() && onKeyPress) onKeyPress();
        break;
    case QEvent::Resize:
        if (watched == centralWidget() && onResize) onResize(frameForView());
        break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace etrade
