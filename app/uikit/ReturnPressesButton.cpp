#include "uikit/ReturnPressesButton.h"

#include <QKeyEvent>
#include <QPushButton>

namespace etrade {

void ReturnPressesButton::install(QPushButton* button) {
    if (button) button->installEventFilter(new ReturnPressesButton(button));
}

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    if (!key->isAutoRepeat() && button->isEnabled()) button->click();
    return true;
}

}  // namespace etrade
