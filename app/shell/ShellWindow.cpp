#include "shell/ShellWindow.h"

#include "uikit/WindowPlacement.h"

#include <QCloseEvent>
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
    if (windowModality() != modality) {
        hide();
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

}  // namespace etrade
