#pragma once
// A company-data text laid out as the company-data page shows it. The texts draw their tables
// with box-drawing lines, which the hub's decoder turns into runs of three spaces (the
// vertical lines) and lines of ─ (the borders); spaces in a proportional font do not line
// the cells up, so a date or a number would shift with the text before it. This lays a
// table's rows out as cells at tab stops measured with the font, each column as wide as its
// widest cell, and its borders as wide as the table; every other line stays as it is.

#include <QFont>
#include <QString>
#include <QTextDocument>

namespace etrade {

class F10TextLayout {
public:
    // Replaces the contents of `document` by `text` laid out in `font`.
    static void layOut(QTextDocument& document, const QString& text, const QFont& font);
};

}  // namespace etrade
