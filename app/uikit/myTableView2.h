#pragma once

#include <QColor>
#include <QTableView>
#include <optional>

namespace etrade {

// A table whose selected cells are highlighted in a fixed grey (187/255) under black text, in
// either appearance, unless it uses the source-list highlight style, which brings no colour of
// its own.
class myTableView2 : public QTableView {
    Q_OBJECT
public:
    enum HighlightStyle { HighlightNone = -1, HighlightRegular = 0, HighlightSourceList = 1 };

    explicit myTableView2(QWidget* parent = nullptr);

    int selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(int style);

    // The colour selected cells are highlighted with; none for the source-list style.
    std::optional<QColor> highlightColorForCell() const;

private:
    void applyHighlight();

    int highlightStyle_ = HighlightRegular;
    QPalette basePalette_;
};

}  // namespace etrade
