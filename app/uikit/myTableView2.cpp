#include "uikit/myTableView2.h"

#include "uikit/WholeCellTextDelegate.h"

namespace etrade {

myTableView2::myTableView2(QWidget* parent) : QTableView(parent), basePalette_(palette()) {
    setItemDelegate(new WholeCellTextDelegate(this));
    applyHighlight();
}

void myTableView2::setSelectionHighlightStyle(int style) {
    highlightStyle_ = style;
    applyHighlight();
}

std::optional<QColor> myTableView2::highlightColorForCell() const {
    if (highlightStyle_ == HighlightSourceList) {
        return std::nullopt;
    }
    const float grey = 187 / 255.0f;
    return QColor::fromRgbF(grey, grey, grey, 1.0f);
}

void myTableView2::applyHighlight() {
    QPalette p = basePalette_;
    if (const auto colour = highlightColorForCell()) {
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Highlight, *colour);
            // The appearance's own highlighted text is white or near it, which the grey washes out.
            p.setColor(group, QPalette::HighlightedText, Qt::black);
        }
    }
    setPalette(p);
}

}  // namespace etrade
