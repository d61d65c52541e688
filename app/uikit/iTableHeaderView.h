#pragma once

#include "uikit/iTableColumnHeaderCell.h"

#include <QHeaderView>
#include <QImage>
#include <map>

namespace etrade {

// A horizontal table header that draws a section with its iTableColumnHeaderCell when one is
// set, and otherwise as usual; either way the section's sort-mark picture, if any, sits at
// the right.
class iTableHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit iTableHeaderView(QWidget* parent = nullptr);

    void setHeaderCell(int section, const iTableColumnHeaderCell& cell);
    const iTableColumnHeaderCell* headerCell(int section) const;

    // The sort mark of a section; a null image removes it.
    void setIndicatorImage(int section, const QImage& image);
    QImage indicatorImage(int section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    std::map<int, iTableColumnHeaderCell> cells_;
    std::map<int, QImage> indicators_;
};

}  // namespace etrade
