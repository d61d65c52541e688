/*
 * Refills the list from its source each time it opens, carrying the shown title across the refill.
 */
#include "tradeviews/WtComboBox.h"

namespace etrade {

void WtComboBox::reloadItems() {
    if (!source_) return;
    const QString title = currentIndex() >= 0 ? currentText() : placeholderText();
    const QSignalBlocker quiet(this);
    clear();
    for (const std::string& item : source_()) addItem(QString::fromStdString(item));
    setPlaceholderText(title);
    // A title missing from the new entries gives index -1, and the placeholder shows it instead.
    setCurrentIndex(findText(title));
}

void WtComboBox::showPopup() {
    reloadItems();
    CustonComboBox::showPopup();
}

}  // namespace etrade
