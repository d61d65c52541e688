/*
 * Rebuilds a document from plain text in two passes: every line is first classified, then the
 * lines are written as blocks through one cursor. A run of rows and borders goes to layOutTable as
 * a group, because the tab stops depend on the widest cell of all its rows; other lines are
 * written one by one. Both writers share the firstBlock flag, so the block an emptied document
 * already has is filled once and not preceded by a blank line.
 */
#include "quoteviews/F10TextLayout.h"

#include <QFontMetricsF>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace etrade {

namespace {

constexpr QChar kBorder = u'─';
// What the decoder leaves of a vertical line.
const QString kCellBreak = QStringLiteral("   ");

struct F10Line {
    enum class Kind { Text, Row, Border } kind = Kind::Text;
    QString text;
    QStringList cells;  // of a row
};

F10Line classify(const QString& text) {
    F10Line line{F10Line::Kind::Text, text, {}};
    const QString bare = text.trimmed();
    // all_of is true for an empty range, so without the isEmpty test a blank line would count as a
    // border.
    if (!bare.isEmpty() && std::all_of(bare.begin(), bare.end(), [](QChar c) { return c == kBorder; })) {
        line.kind = F10Line::Kind::Border;
    } else if (text.startsWith(kCellBreak)) {
        // A row opens with a vertical line; its cells are apart by one at least.
        static const QRegularExpression kBreaks(QStringLiteral(" {3,}"));
        line.cells = text.split(kBreaks, Qt::SkipEmptyParts);
        for (QString& cell : line.cells) cell = cell.trimmed();
        // One cell alone is an indented paragraph, not a row: it stays Text and keeps its leading
        // spaces. "   Name   12.5" gives two cells and becomes a Row.
        if (line.cells.size() >= 2) line.kind = F10Line::Kind::Row;
    }
    return line;
}

// Lines [first, end) of one table: its rows' cells at measured tab stops, its borders as
// wide as its columns.
void layOutTable(QTextCursor& cursor, const std::vector<F10Line>& lines, std::size_t first, std::size_t end,
                 const QFontMetricsF& metrics, bool& firstBlock) {
    std::vector<double> widths;
    for (std::size_t i = first; i < end; ++i)
        for (qsizetype c = 0; c < lines[i].cells.size(); ++c) {
            const auto at = static_cast<std::size_t>(c);
            if (widths.size() <= at) widths.resize(at + 1, 0);
            widths[at] = std::max(widths[at], metrics.horizontalAdvance(lines[i].cells[c]));
        }
    const double gap = metrics.horizontalAdvance(kCellBreak);
    QList<QTextOption::Tab> stops;
    double x = gap;
    // With a gap of 12 and widths 40 and 60 the stops fall at 12 and 64 and x ends at 136; the
    // border then spans 112, the columns and the gap between them.
    for (double w : widths) {
        stops.append(QTextOption::Tab(x, QTextOption::LeftTab));
        x += w + gap;
    }
    QTextBlockFormat format;
    format.setTabPositions(stops);
    const double borderWidth = x - 2 * gap;
    const auto borders = static_cast<qsizetype>(std::ceil(borderWidth / metrics.horizontalAdvance(kBorder)));
    for (std::size_t i = first; i < end; ++i) {
        if (!firstBlock) cursor.insertBlock(format);
        cursor.setBlockFormat(format);
        firstBlock = false;
        const QString text = lines[i].kind == F10Line::Kind::Row ? lines[i].cells.join(u'\t')
                                                                 : QString(std::max<qsizetype>(borders, 1), kBorder);
        // The leading tab brings the first cell, or the border, to the first stop.
        cursor.insertText(u'\t' + text);
    }
}

}  // namespace

void F10TextLayout::layOut(QTextDocument& document, const QString& text, const QFont& font) {
    document.clear();
    document.setDefaultFont(font);
    std::vector<F10Line> lines;
    for (QString line : text.split(u'\n')) {
        // Text with CRLF endings keeps its \r after the split on \n.
        if (line.endsWith(u'\r')) line.chop(1);
        lines.push_back(classify(line));
    }
    const QFontMetricsF metrics(font);
    QTextCursor cursor(&document);
    bool firstBlock = true;
    for (std::size_t i = 0; i < lines.size();) {
        // A table: rows and borders together, a row among them.
        std::size_t end = i;
        bool rows = false;
        // Stops at the first Text line, so end equals i when line i is Text itself. Borders with
        // no row beside them fall through and are written as they came.
        while (end < lines.size() && lines[end].kind != F10Line::Kind::Text)
            rows |= lines[end++].kind == F10Line::Kind::Row;
        if (rows) {
            layOutTable(cursor, lines, i, end, metrics, firstBlock);
            i = end;
            continue;
        }
        // An explicit empty format, since a new block would otherwise inherit the tab stops of the
        // table above it.
        if (!firstBlock) cursor.insertBlock(QTextBlockFormat());
        cursor.setBlockFormat(QTextBlockFormat());
        firstBlock = false;
        cursor.insertText(lines[i].text);
        ++i;
    }
}

}  // namespace etrade
