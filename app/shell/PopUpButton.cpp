/*
 * Keeps one item of a menu marked as the current choice. Setting a menu selects its first
 * checkable item, and each change of selection ends in showMarks, which rewrites the marks from
 * selected_.
 */
#include "shell/PopUpButton.h"

#include <QAction>

namespace etrade {

void PopUpButton::setMenu(QMenu* menu) {
    menu_ = menu;
    selected_ = -1;
    if (!menu) return;
    const auto items = menu->actions();
    for (QAction* item : items) {
        // Separators and submenus are not made checkable here but still count as positions: after
        // a leading separator the first plain item has index 1.
        if (item->isSeparator() || item->menu()) continue;
        item->setCheckable(true);
        // Qt flips a checkable item when it is chosen; the selection decides the mark.
        QObject::connect(item, &QAction::triggered, menu, [this] { showMarks(); });
    }
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isCheckable()) {
            selected_ = i;
            break;
        }
    }
    showMarks();
}

void PopUpButton::selectItemAtIndex(int index) {
    if (!menu_) return;
    const auto items = menu_->actions();
    if (index < 0 || index >= items.size() || !items[index]->isCheckable()) return;
    selected_ = index;
    showMarks();
}

void PopUpButton::showMarks() {
    if (!menu_) return;
    const auto items = menu_->actions();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isCheckable()) items[i]->setChecked(i == selected_);
}

}  // namespace etrade
