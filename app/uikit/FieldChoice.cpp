#include "uikit/FieldChoice.h"

#include <QLineEdit>

namespace etrade {

void FieldChoice::focusAndChoose(QLineEdit* field) {
    if (!field) return;
    QWidget* window = field->window();
    if (field->isVisibleTo(window)) field->setFocus();
    if (window->focusWidget() == field) field->selectAll();
}

}  // namespace etrade
