#include "uikit/QorWindowController.h"

#include "uikit/WindowPlacement.h"

#include "ui/ModalScope.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace etrade {

QorWindow::QorWindow(QorWindowController* controller) : QWidget(nullptr, kExtraWindowFlags), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void QorWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && controller_) {
        controller_->windowWillClose();
    }
}

QorWindowController::QorWindowController() = default;

QorWindowController& QorWindowController::sharedInstance() {
    // Made once, even when first calls race; kept for the life of the program.
    static QorWindowController* instance = new QorWindowController;
    return *instance;
}

QWidget* QorWindowController::myWindow() {
    if (!window_) {
        auto* window = new QorWindow(this);
        window->setGeometry(0, 0, 1024, 622);
        window->setFixedSize(1024, 622);
        window->setWindowTitle(QString());
        window_ = window;
    }
    return window_;
}

void QorWindowController::setMyWindow(QorWindow* window) { window_ = window; }

void QorWindowController::SetWindowFrame(const QRect& frame) {
    QWidget* window = myWindow();
    window->setFixedSize(frame.size());
    window->setGeometry(frame);
}

void QorWindowController::SetWindowTitle(const QString& title) { myWindow()->setWindowTitle(title); }

void QorWindowController::show(QWidget* view) {
    QWidget* window = myWindow();
    if (content_ && content_ != view) {
        content_->hide();
        // The window owned it; a box opened from one of its handlers may still wait.
        platform::ui::ModalScope::deleteWhenClosed(content_);
    }
    content_ = view;
    if (view) {
        view->setParent(window);
        window->layout()->addWidget(view);
        view->show();
    }
    showCentredInFront(window);
}

void QorWindowController::RunModal(QWidget* view) {
    myWindow()->setWindowModality(Qt::ApplicationModal);
    m_bmodalflag = true;
    show(view);
    QEventLoop loop;
    modalLoops_.push_back(&loop);
    platform::ui::ModalScope modal;
    loop.exec();
}

void QorWindowController::RunFeModal(QWidget* view) {
    QWidget* window = myWindow();
    if (!window->isVisible()) {
        window->setWindowModality(Qt::NonModal);
    }
    m_bmodalflag = false;
    show(view);
}

void QorWindowController::CloseWindow() {
    if (window_) {
        window_->close();
    }
}

void QorWindowController::windowWillClose() {
    // Every modal run still waiting ends here, even one whose flag a later RunFeModal
    // cleared: otherwise its caller would wait for a window that has already closed.
    for (const auto& loop : modalLoops_) {
        if (loop) {
            loop->quit();
        }
    }
    modalLoops_.clear();
    if (content_) {
        content_->hide();
        content_->setParent(nullptr);
        platform::ui::ModalScope::deleteWhenClosed(content_);
        content_ = nullptr;
    }
    m_bmodalflag = false;
}

}  // namespace etrade
