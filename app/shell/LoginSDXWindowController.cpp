/*
 * Runs a questionnaire page in its own window and reduces its end to one reported outcome. The
 * page's message reaches OnPushVC(), while a user's close goes through windowShouldClose(), a
 * sheet and onSheetEnded(). Both paths share m_checkok, which is set before reporting and closing,
 * so whichever comes first wins. windowWillClose() then cuts the delegates and ends the opener's
 * session.
 */
#include "shell/LoginSDXWindowController.h"

#include "shell/QorWebViewController.h"
#include "shell/ShellWindow.h"

#include "foundation/StandardPaths.h"
#include "ui/Alert.h"

#include <QMessageBox>
#include <QPushButton>

namespace etrade {

LoginSDXWindowController* LoginSDXWindowController::initWithMyWindow(EGetData* hub, const QRect& screen) {
    return initWithMyWindow(hub, screen, nullptr, platform::StandardPaths::caches());
}

LoginSDXWindowController* LoginSDXWindowController::initWithMyWindow(EGetData* hub, const QRect& screen,
                                                                     qorMacAppDelegate* appdelegate,
                                                                     const std::filesystem::path& cachesFolder) {
    auto* window = new ShellWindow();
    // Closing deletes the window and, with it, its child controller, so the returned pointer is
    // good only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QRect content(static_cast<int>(screen.width() * 0.5 - 250), static_cast<int>(screen.height() * 0.5 - 160),
                        kWidth, kHeight);
    window->setContentRect(content);
    // The window owns the controller.
    auto* controller = new LoginSDXWindowController(hub, window);
    controller->initPara(screen, appdelegate, cachesFolder);
    return controller;
}

LoginSDXWindowController::LoginSDXWindowController(EGetData* hub, ShellWindow* window)
    : QObject(window), mainGetdata_(hub), mainWindow_(window) {
    window->shouldClose = [this] { return windowShouldClose(); };
    window->onClose = [this] { windowWillClose(); };
    // It opens modal where the trader was clicking or typing: no input meant for that may answer it.
    platform::ui::Alert::guardUnread(*window);
}

void LoginSDXWindowController::initPara(const QRect& screen, qorMacAppDelegate* appdelegate,
                                        const std::filesystem::path& cachesFolder) {
    m_checkok = false;
    mainWindow_->setWindowTitle(QStringLiteral("风险测评"));
    fxcpvc_ = new QorWebViewController(mainGetdata_, kPage, appdelegate, cachesFolder);
    fxcpvc_->setObjectName(QStringLiteral("fxcpvc"));
    fxcpvc_->setFixedSize(kWidth, kHeight);
    fxcpvc_->setVcdelegate(this);
    const QRect frame = mainWindow_->geometry();
    // Replaces the position given at creation by an exact centring that also honours the screen's
    // origin: a 750 by 600 window on a 1440 by 900 screen at 0,0 goes to 345,150.
    mainWindow_->setGeometry(screen.x() + (screen.width() - frame.width()) / 2,
                             screen.y() + (screen.height() - frame.height()) / 2, frame.width(), frame.height());
    mainWindow_->setContentView(fxcpvc_);
    mainWindow_->setMouseTracking(true);
}

void LoginSDXWindowController::OnPushVC(const std::map<std::string, std::string>& message) {
    const auto it = message.find("MSGTYPE");
    // Messages without the type, with another type or after an outcome is settled are ignored.
    if (m_checkok || it == message.end() || it->second != kCheckOK) return;
    // Set before close(), so that windowShouldClose() agrees without asking. It means that an
    // outcome is settled, not that the test was passed: a confirmed close sets it too.
    m_checkok = true;
    report(kCheckOK);
    mainWindow_->close();
}

void LoginSDXWindowController::report(const std::string& outcome) {
    // Without a listener the outcome is dropped.
    if (QorVCProtocol1* listener = vcdelegate_.get()) listener->OnPushVC({{"MSGTYPE", outcome}});
}

bool LoginSDXWindowController::windowShouldClose() {
    if (m_checkok) return true;
    // A second attempt to close while the sheet is open neither closes the window nor stacks
    // another sheet.
    if (sheet_) return false;
    auto* sheet = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("提示"),
                                  QMessageBox::NoButton, mainWindow_);
    sheet->setInformativeText(QStringLiteral("是否关闭适当性评测窗口？"));
    QPushButton* keep = sheet->addButton(QStringLiteral("继续评测"), QMessageBox::RejectRole);
    sheet->addButton(QStringLiteral("关闭"), QMessageBox::AcceptRole);
    // Return keeps the questionnaire open; leaving takes a deliberate choice.
    sheet->setDefaultButton(keep);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QMessageBox::buttonClicked, this,
            [this, keep](QAbstractButton* button) { onSheetEnded(button != keep); });
    // It opens where the user closed the window (the close box, or the keys that close it): as
    // the program's boxes, it takes no input meant for that.
    platform::ui::Alert::guardUnread(*sheet);
    sheet_ = sheet;
    // open() does not wait for the answer, so this close is refused now and onSheetEnded() closes
    // the window later if the user confirms.
    sheet->open();
    return false;
}

void LoginSDXWindowController::onSheetEnded(bool close) {
    sheet_ = nullptr;
    // The page may have reported completion while the sheet was open; that outcome stands and no
    // second one is sent.
    if (!close || m_checkok) return;
    m_checkok = true;
    report(kCheckErr);
    mainWindow_->close();
}

void LoginSDXWindowController::windowWillClose() {
    // From here on a late message from the page no longer reaches this controller.
    if (fxcpvc_) fxcpvc_->setVcdelegate(nullptr);
    vcdelegate_ = nullptr;
    // The callback is emptied before it runs, so a repeated call cannot end the session twice.
    if (sessionCode) std::exchange(sessionCode, nullptr)();
}

}  // namespace etrade
