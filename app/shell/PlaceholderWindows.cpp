/*
 * Fills a window with a small order form and lets the controller's callers read and write it. The
 * code and price have no copy of their own: the line edits hold them, and the getters read them
 * back from there. The buy or sell tag is kept apart from its label, which changes only when
 * dealBorS is called.
 */
#include "shell/PlaceholderWindows.h"

#include "shell/ShellWindow.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace etrade {

namespace {

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// onClose captures the controller, so it must be cleared before the controller goes. A window
// destroyed earlier has already set the QPointer to null.
void forgetWindow(QPointer<ShellWindow>& window) {
    if (window) window->onClose = nullptr;
}

}  // namespace

// ---- Fast order ----

PlaceholderFastOrderController::PlaceholderFastOrderController(ShellWindow* window, EGetData*) : window_(window) {
    auto* view = new QWidget;
    auto* layout = new QFormLayout(view);
    kind_ = new QLabel(view);
    code_ = new QLineEdit(view);
    price_ = new QLineEdit(view);
    layout->addRow(kind_);
    layout->addRow(QStringLiteral("证券代码"), code_);
    layout->addRow(QStringLiteral("委托价格"), price_);
    layout->addRow(note(QStringLiteral("下单功能尚在开发中。"), view));
    window->setContentView(view);
    window->onClose = [this] {
        // The delegate is looked up on closing, so it may be set after construction.
        if (auto* d = delegate_.get()) d->closeFastWTSession();
    };
}

PlaceholderFastOrderController::~PlaceholderFastOrderController() { forgetWindow(window_); }

void PlaceholderFastOrderController::cleanscreen() {
    code_->clear();
    price_->clear();
}

void PlaceholderFastOrderController::dealBorS() {
    // Tag 0 reads as buy, any other value as sell. Call setNtag first; until the first call here
    // the label is empty.
    kind_->setText(ntag_ == 0 ? QStringLiteral("买入") : QStringLiteral("卖出"));
}

void PlaceholderFastOrderController::setCodeText(const std::string& code) {
    code_->setText(QString::fromStdString(code));
}

std::string PlaceholderFastOrderController::codeText() const { return code_->text().toStdString(); }

void PlaceholderFastOrderController::EnableGpCode() { code_->setReadOnly(false); }

// Read-only stops typing only; setCodeText still changes the field.
void PlaceholderFastOrderController::DisableGpCode() { code_->setReadOnly(true); }

bool PlaceholderFastOrderController::codeEditable() const { return !code_->isReadOnly(); }

void PlaceholderFastOrderController::setPriceText(const std::string& price) {
    price_->setText(QString::fromStdString(price));
}

std::string PlaceholderFastOrderController::priceText() const { return price_->text().toStdString(); }

}  // namespace etrade
