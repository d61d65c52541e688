#include "uikit/WholeCellTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace etrade {

bool WholeCellTextDelegate::textShowsWhole(const QStyleOptionViewItem& option, const QRect& visible) {
    if (option.text.isEmpty()) return true;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Where the style draws the text: its rectangle less the margin it keeps at each side, the
    // text aligned in it as the cell asks (elided to it when longer).
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area =
        style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).adjusted(margin, 0, -margin, 0);
    const int width = std::min(QFontMetrics(option.font).horizontalAdvance(option.text), area.width());
    const QRect text =
        QStyle::alignedRect(option.direction, option.displayAlignment, QSize(width, area.height()), area);
    return text.left() >= visible.left() && text.right() <= visible.right();
}

void WholeCellTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // A cell the view's edge cuts is laid out in the part in view, where the style elides its
    // text ("34.0…"): the sign says the figure goes on, and a short one still shows whole.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(cell.widget)) {
        const QRect visible = view->viewport()->rect();
        if (!textShowsWhole(cell, visible)) cell.rect = cell.rect.intersected(visible);
    }
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

}  // namespace etrade
