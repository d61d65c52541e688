#include "uikit/CustonTextField.h"

#include "ui/KeyCodes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace etrade {

using platform::ui::KeyCodes;
using platform::ui::KeyCode::kEscape;
using platform::ui::KeyCode::kKeypadEnter;
using platform::ui::KeyCode::kReturn;

void FocusReporter::reportFocus() const {
    if (auto* d = focusDelegate()) {
        d->getFocus(tag_);
    }
}

bool FocusReporter::isEnter(const QKeyEvent& event) {
    const int code = KeyCodes::fromQt(event);
    return code == kReturn || code == kKeypadEnter;
}

CustonTextField::CustonTextField(QWidget* parent) : QLineEdit(parent) {}

void CustonTextField::focusInEvent(QFocusEvent* event) {
    reportFocus();
    QLineEdit::focusInEvent(event);
}

// A key pressed here and released elsewhere (the focus moved meanwhile) is not this field's
// any more, even if the field has the keys again by its release.
void CustonTextField::focusOutEvent(QFocusEvent* event) {
    heldKeys_.clear();
    QLineEdit::focusOutEvent(event);
}

void CustonTextField::keyPressEvent(QKeyEvent* event) {
    const int code = KeyCodes::fromQt(*event);
    if ((isEnter(*event) || code == kEscape) && std::ranges::find(heldKeys_, code) == heldKeys_.end()) {
        heldKeys_.push_back(code);
    }
    QLineEdit::keyPressEvent(event);
}

void CustonTextField::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    if (event->isAutoRepeat()) {
        return;
    }
    // Whatever the delegate then does (a box it shows takes the keys), the key is up.
    const auto held = std::ranges::find(heldKeys_, KeyCodes::fromQt(*event));
    if (held == heldKeys_.end()) {
        return;
    }
    heldKeys_.erase(held);
    auto* d = focusDelegate();
    if (!d) {
        return;
    }
    if (isEnter(*event)) {
        d->getEnter(tag());
    } else if (KeyCodes::fromQt(*event) == kEscape && reportsEscape()) {
        d->getEsc(tag());
    }
}

// After the line edit's own handling, which places the cursor (or, on a press into chosen text,
// drops the choice): a drag or Shift has chosen text of its own by then and keeps it.
void CustonTextField::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (fullLength_ > 0 && event->button() == Qt::LeftButton && !isReadOnly() && !hasSelectedText() &&
        text().size() == fullLength_)
        selectAll();
}

CustomSecureTextField::CustomSecureTextField(QWidget* parent) : CustonTextField(parent) {
    setEchoMode(QLineEdit::Password);
}

CustonComboBox::CustonComboBox(QWidget* parent) : QComboBox(parent) { setEditable(true); }

void CustonComboBox::focusInEvent(QFocusEvent* event) {
    reportFocus();
    QComboBox::focusInEvent(event);
}

void CustonComboBox::keyPressEvent(QKeyEvent* event) {
    if (isEnter(*event)) {
        event->accept();  // the report replaces the box's own Return handling
        if (auto* d = focusDelegate()) {
            d->getEnter(tag());
        }
        return;
    }
    // The box's editor is fed through here: typing must still reach it.
    if (isEditable()) {
        QComboBox::keyPressEvent(event);
    } else {
        event->accept();
    }
}

}  // namespace etrade
