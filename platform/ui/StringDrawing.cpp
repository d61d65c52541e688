/*
 * Measures and paints multi-line text with Qt's text layout classes. Text is split into
 * paragraphs, each is laid out by a QTextLayout, and the results are stacked in one Block whose
 * running height places the next line. Measuring returns the block's extent, while the drawing
 * functions paint its layouts. Nothing is kept between calls, so each one lays the text out
 * afresh.
 */
#include "ui/StringDrawing.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace platform::ui {
namespace {

// Paragraphs end at any of the usual line separators.
QStringList paragraphsOf(const QString& text) {
    QString normalised = text;
    // CRLF must go first: replacing the lone CR earlier would turn "a\r\nb" into three paragraphs
    // with a blank one between.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QChar(u'\r'), QChar(u'\n'));
    normalised.replace(QChar(0x2028), QChar(u'\n'));
    normalised.replace(QChar(0x2029), QChar(u'\n'));
    return normalised.split(QChar(u'\n'));
}

// One laid-out paragraph; its lines are positioned relative to the block's top left.
struct Block {
    // Held by pointer because QTextLayout cannot be copied.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    double width = 0;
    double height = 0;
};

void layOutParagraph(Block& block, const QString& paragraph, const QFont& font, double width,
                     QTextOption::WrapMode wrap) {
    auto layout = std::make_unique<QTextLayout>(paragraph, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout->setTextOption(option);
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLeadingIncluded(true);
        // Without wrapping the caller's width is ignored in favour of a huge finite one, so a
        // paragraph stays on one line.
        line.setLineWidth(wrap == QTextOption::NoWrap ? std::numeric_limits<float>::max() / 4 : width);
        line.setPosition(QPointF(0, block.height));
        block.height += line.height();
        block.width = std::max(block.width, line.naturalTextWidth());
    }
    layout->endLayout();
    block.layouts.push_back(std::move(layout));
}

// Returns a paragraph that fits unchanged; otherwise an ellipsis replaces the part the mode gives
// up. TruncateTail uses the ElideRight default.
QString truncated(const QString& paragraph, const QFont& font, double width, LineBreakMode mode) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(paragraph) <= width) {
        return paragraph;
    }
    Qt::TextElideMode elide = Qt::ElideRight;
    if (mode == LineBreakMode::TruncateHead) {
        elide = Qt::ElideLeft;
    } else if (mode == LineBreakMode::TruncateMiddle) {
        elide = Qt::ElideMiddle;
    }
    return metrics.elidedText(paragraph, elide, width);
}

// Truncation applies to each paragraph separately, so a text with three line separators still
// gives four lines, each shortened on its own.
Block layOut(const QString& text, const QFont& font, double width, LineBreakMode mode) {
    Block block;
    for (const QString& paragraph : paragraphsOf(text)) {
        switch (mode) {
        case LineBreakMode::WordWrap:
            layOutParagraph(block, paragraph, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
            break;
        case LineBreakMode::CharWrap: layOutParagraph(block, paragraph, font, width, QTextOption::WrapAnywhere); break;
        case LineBreakMode::Clip: layOutParagraph(block, paragraph, font, width, QTextOption::NoWrap); break;
        case LineBreakMode::TruncateHead:
        case LineBreakMode::TruncateTail:
        case LineBreakMode::TruncateMiddle:
            layOutParagraph(block, truncated(paragraph, font, width, mode), font, width, QTextOption::NoWrap);
            break;
        }
    }
    return block;
}

// In a box 100 wide, a line of 60 starts at 40 for Right and 20 for Center. A line of 140 gets -20
// when centred, overhanging both sides equally. Justified and Natural start at 0 like Left.
double lineOffset(TextAlignment alignment, double boxWidth, double lineWidth) {
    switch (alignment) {
    case TextAlignment::Right: return boxWidth - lineWidth;
    case TextAlignment::Center: return (boxWidth - lineWidth) / 2;
    default: return 0;
    }
}

}  // namespace

// The range check precedes the cast so that no unnamed enum value reaches the switch in layOut; 6
// becomes WordWrap.
LineBreakMode lineBreakModeFrom(std::uint64_t raw) {
    return raw <= 5 ? static_cast<LineBreakMode>(raw) : LineBreakMode::WordWrap;
}

// The raw value is signed, so negatives need their own check; -1 and 5 both become Natural.
TextAlignment textAlignmentFrom(std::int64_t raw) {
    return raw >= 0 && raw <= 4 ? static_cast<TextAlignment>(raw) : TextAlignment::Natural;
}

QSizeF StringDrawing::measure(const QString& text, const QFont& font, double maxWidth) {
    if (text.isEmpty()) {
        return {0, 0};
    }
    const Block block = layOut(text, font, std::max(0.0, maxWidth), LineBreakMode::WordWrap);
    return {block.width, block.height};
}

void StringDrawing::drawInRect(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                               const QColor& color, LineBreakMode mode, TextAlignment alignment) {
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const Block block = layOut(text, font, rect.width(), mode);
    painter.save();
    // Intersecting keeps a clip the caller has already set, so text cannot spill outside it.
    painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setPen(color);
    for (const auto& layout : block.layouts) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            // Lines starting at or below the bottom edge are clipped away, so aligning them is
            // pointless.
            if (line.y() >= rect.height()) {
                break;
            }
            // Alignment waits until now because it needs each line's finished width; y is kept,
            // and moving the QTextLine changes the layout drawn below.
            line.setPosition(QPointF(lineOffset(alignment, rect.width(), line.naturalTextWidth()), line.y()));
        }
        layout->draw(&painter, rect.topLeft());
    }
    painter.restore();
}

QSizeF StringDrawing::drawAtPoint(QPainter& painter, const QString& text, const QPointF& topLeft, const QFont& font,
                                  const QColor& color, std::optional<QColor> background) {
    if (text.isEmpty()) {
        return {0, 0};
    }
    // The width of 0 has no effect, since Clip lays out without wrapping.
    const Block block = layOut(text, font, 0, LineBreakMode::Clip);
    painter.save();
    if (background) {
        // Filled before the text, which would otherwise be covered.
        painter.fillRect(QRectF(topLeft, QSizeF(block.width, block.height)), *background);
    }
    painter.setPen(color);
    for (const auto& layout : block.layouts) {
        layout->draw(&painter, topLeft);
    }
    painter.restore();
    return {block.width, block.height};
}

}  // namespace platform::ui
