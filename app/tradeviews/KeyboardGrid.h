#pragma once
// A list grid the keyboard works as the mouse does: Up, Down, Home, End and the page keys move
// to a row and choose it (the first Up or Down chooses the framed row when nothing is chosen),
// Shift held extends the choice, Ctrl held moves without choosing and Ctrl+Space adds or drops
// the row; Return or Enter does what a double-click does. While the grid has the focus the row
// the keyboard is on is framed, so that the trader sees where the keys act. Every other key (a
// typed code, a function key, Escape) goes on to the page and so to the main window, as from
// any pane; Tab leaves the grid. Main thread only.

#include "uikit/myTableView2.h"

#include <functional>

namespace etrade {

class KeyboardGrid : public myTableView2 {
    Q_OBJECT
public:
    explicit KeyboardGrid(QWidget* parent = nullptr);

    // What Return or Enter does (not on a repeat of a held key).
    void setReturnAction(std::function<void()> action) { returnAction_ = std::move(action); }

    // The colour of the frame around the row the keyboard is on (the function tree's too).
    static QColor focusFrameColour();
    // The keys that move among the rows: the arrows, Home, End and the page keys.
    static bool stepsAmongRows(int key);
    // Frames `row` of `viewport` across its width where the keys are, or the whole viewport
    // when no row has them (an invalid rectangle): the grid's and the function tree's frame.
    static void drawFocusFrame(QWidget* viewport, const QRect& row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> returnAction_;
};

}  // namespace etrade
