#include "uikit/iTableHeaderView.h"

#include <QPainter>

namespace etrade {

iTableHeaderView::iTableHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
}

void iTableHeaderView::setHeaderCell(int section, const iTableColumnHeaderCell& cell) {
    cells_.insert_or_assign(section, cell);
    viewport()->update();
}

const iTableColumnHeaderCell* iTableHeaderView::headerCell(int section) const {
    const auto it = cells_.find(section);
    return it == cells_.end() ? nullptr : &it->second;
}

void iTableHeaderView::setIndicatorImage(int section, const QImage& image) {
    if (image.isNull()) {
        indicators_.erase(section);
    } else {
        indicators_.insert_or_assign(section, image);
    }
    viewport()->update();
}

QImage iTableHeaderView::indicatorImage(int section) const {
    const auto it = indicators_.find(section);
    return it == indicators_.end() ? QImage() : it->second;
}

void iTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The mark goes over the section either way: a sorted column shows it whatever draws the
    // section itself.
    if (const auto* cell = headerCell(logicalIndex)) {
        cell->drawWithFrame(*painter, QRectF(rect));
    } else {
        // The style's own section leaves the painter altered, so that the mark would not show.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
    }
    const QImage mark = indicatorImage(logicalIndex);
    if (mark.isNull()) {
        return;
    }
    const QSize size = mark.size().boundedTo(rect.size());
    const QRect target(rect.right() - size.width() - 3, rect.top() + (rect.height() - size.height()) / 2, size.width(),
                       size.height());
    painter->drawImage(target, mark);
}

}  // namespace etrade
