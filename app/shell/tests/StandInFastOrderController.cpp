/*
 * Builds a small form in the given shell window and drives it through the controller's setters.
 * The setters write straight to the fields and the getters read them back, so what the user typed
 * is returned too. Closing the window is passed on to the delegate.
 */
#include "StandInFastOrderController.h"

#include "shell/ShellWindow.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace shell_test {

namespace {

// The close handler captures the controller, so it must be cleared before the controller goes. The
// QPointer is null if the window went first.
void forgetWindow(QPointer<etrade::ShellWindow>& window) {
    if (window) window->onClose = nullptr;
}

}  // namespace

StandInFastOrderController::StandInFastOrderController(etrade::ShellWindow* window, etrade::EGetData*)
    : window_(window) {
    auto* view = new QWidget;
    auto* layout = new QFormLayout(view);
    kind_ = new QLabel(view);
    code_ = new QLineEdit(view);
    price_ = new QLineEdit(view);
    layout->addRow(kind_);
    layout->addRow(QStringLiteral("证券代码"), code_);
    layout->addRow(QStringLiteral("委托价格"), price_);
    window->setContentView(view);
    // The delegate is looked up at closing time, because it is set after construction and may be
    // gone by then.
    window->onClose = [this] {
        if (auto* d = delegate_.get()) d->closeFastWTSession();
    };
}

StandInFastOrderController::~StandInFastOrderController() { forgetWindow(window_); }

void StandInFastOrderController::cleanscreen() {
    code_->clear();
    price_->clear();
}

void StandInFastOrderController::dealBorS() {
    // Tag 0 shows a buy and other tags a sell; setNtag alone leaves the label as it was.
    kind_->setText(ntag_ == 0 ? QStringLiteral("买入") : QStringLiteral("卖出"));
}

void StandInFastOrderController::setCodeText(const std::string& code) { code_->setText(QString::fromStdString(code)); }

std::string StandInFastOrderController::codeText() const { return code_->text().toStdString(); }

void StandInFastOrderController::EnableGpCode() { code_->setReadOnly(false); }

void StandInFastOrderController::DisableGpCode() { code_->setReadOnly(true); }

bool StandInFastOrderController::codeEditable() const { return !code_->isReadOnly(); }

void StandInFastOrderController::setPriceText(const std::string& price) {
    price_->setText(QString::fromStdString(price));
}

std::string StandInFastOrderController::priceText() const { return price_->text().toStdString(); }

}  // namespace shell_test
