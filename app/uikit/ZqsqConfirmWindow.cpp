#include "uikit/ZqsqConfirmWindow.h"

#include "uikit/WindowPlacement.h"
#include "uikit/ZqsqConfirmView.h"

#include "ui/Alert.h"
#include "ui/ModalScope.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QVBoxLayout>

namespace etrade {

ZqsqConfirmWindow::ZqsqConfirmWindow(platform::NotificationCenter& center)
    : QWidget(nullptr, kExtraWindowFlags), m_view(new ZqsqConfirmView(center, this)) {
    setFixedSize(ZqsqConfirmView::kWidth, ZqsqConfirmView::kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->confirm().setM_window(&m_host);
    // It opens over what the user was clicking or typing in, as a box does: no input meant for
    // that may answer it.
    platform::ui::Alert::guardUnread(*this);
}

ZqsqConfirmWindow::~ZqsqConfirmWindow() { m_view->confirm().setM_window(nullptr); }

std::unique_ptr<ZqsqConfirmWindow> ZqsqConfirmWindow::initWithMyWindow2(platform::NotificationCenter& center) {
    auto window = std::make_unique<ZqsqConfirmWindow>(center);
    window->setWindowTitle(QString::fromUtf8(ZqsqConfirm::kExtensionTitle));
    return window;
}

std::unique_ptr<ZqsqConfirmWindow> ZqsqConfirmWindow::initWithMyWindow3(platform::NotificationCenter& center) {
    auto window = std::make_unique<ZqsqConfirmWindow>(center);
    window->setWindowTitle(QString::fromUtf8(ZqsqConfirm::kNoticeTitle));
    return window;
}

void ZqsqConfirmWindow::RunModal() {
    if (m_loop) {
        return;  // already running; a second run would never be ended by this window
    }
    setWindowModality(Qt::ApplicationModal);
    m_bmodalflag = true;
    showCentredInFront(this);
    QEventLoop loop;
    m_loop = &loop;
    platform::ui::ModalScope modal;
    loop.exec();
}

void ZqsqConfirmWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        windowWillClose();
    }
}

void ZqsqConfirmWindow::windowWillClose() {
    if (m_bmodalflag && m_loop) {
        m_loop->quit();
    }
    m_bmodalflag = false;
}

}  // namespace etrade
