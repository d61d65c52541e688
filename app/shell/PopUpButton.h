#pragma once

#include <QMenu>
#include <QPointer>

namespace etrade {

// A pop-up button that is never shown: it keeps exactly one item of its menu selected and
// shows that as the item's check mark. The same menu serves as a submenu of the menu bar,
// so the mark shows there. Choosing an item from the menu bar does not move the mark; the
// owner moves it with selectItemAtIndex.
class PopUpButton {
public:
    PopUpButton() = default;
    PopUpButton(const PopUpButton&) = delete;
    PopUpButton& operator=(const PopUpButton&) = delete;

    // The menu's items become checkable; the first one is selected, as a new pop-up's is.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }

    // Moves the mark to the item at `index` (separators count); an index without an item
    // changes nothing.
    void selectItemAtIndex(int index);
    // -1 when there is no menu or no item.
    int indexOfSelectedItem() const { return selected_; }
    // Puts the marks back where the selection says (after the menu toggled one itself).
    void showMarks();

private:
    QPointer<QMenu> menu_;
    int selected_ = -1;
};

}  // namespace etrade
