#include "shell/ShellWindow.h"

#include "uikit/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QVBoxLayout>

namespace etrade {

ShellWindow::ShellWindow(Style style, QWidget* parent) : QWidget(parent) {
    setWindowFlags(style == Style::Main ? Qt::Window : kExtraWindowFlags);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ShellWindow::setContentView(QWidget* view) {
    if (content_ == view) return;
    delete content_;
    content_ = view;
    if (view) layout()->addWidget(view);
}

void ShellWindow::setContentRect(const QRect& rect) { setGeometry(rect); }

void ShellWindow::showWithModality(Qt::WindowModality modality) {
    if (QWidget* active = QApplication::activeWindow(); active != this) openedOver_ = active;
    if (windowModality() != modality) {
        reshowing_ = true;
        hide();
        reshowing_ = false;
        setWindowModality(modality);
    }
    show();
    raise();
    activateWindow();
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClose) onClose();
}

void ShellWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    placement::noteFrameOnHiding(*this);
    // A window minimised by the desktop hands its keys on by the desktop's own rules.
    if (!event->spontaneous() && !reshowing_) giveTheKeysBack();
}

// A window on screen besides this one: where the keys go when the window this one was opened
// over had none to hand (it was shown before the desktop told any window active) or is gone.
QWidget* ShellWindow::windowInUse() const {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && window->windowType() == Qt::Window) return window;
    return nullptr;
}

// Handing the keys back is the window manager's; without one they would stay with no window,
// and the main window's shortcuts would do nothing, or type into its search, until a click.
// Another window that took them meanwhile keeps them; a modal window still open shuts out the
// window this one stood over and takes them instead. The window gets back its own focus
// widget with them.
void ShellWindow::giveTheKeysBack() {
    const QWidget* now = QApplication::activeWindow();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this || (modal && !modal->isVisible())) modal = nullptr;
    if (now && now != this && now->isVisible() && (modal == nullptr || now == modal)) return;
    QWidget* window = modal ? modal : openedOver_.data();
    if (!window || !window->isVisible()) window = windowInUse();
    if (!window) return;
    window->raise();
    window->activateWindow();
    if (QWidget* focus = window->focusWidget()) focus->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace etrade
