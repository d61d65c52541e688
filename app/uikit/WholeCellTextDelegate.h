#pragma once
// The cell painter of the lists: a cell's text shows whole or elided, never cut. A column the
// view's edge cuts would otherwise show the part of its figure that falls inside ("34.0" of
// 34.05亿), which reads as another figure; such a cell's text is elided to the part in view
// ("34.0…"), as a text too long for its own column is. Main thread only.

#include <QStyledItemDelegate>

namespace etrade {

class WholeCellTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Whether the text of the cell laid out by `option` shows whole within `visible` (the
    // view's viewport, in the cell's coordinates).
    static bool textShowsWhole(const QStyleOptionViewItem& option, const QRect& visible);
};

}  // namespace etrade
