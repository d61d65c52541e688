/*
 * Presents the ticks held in m_tickData through a table view whose private model keeps no copy and
 * asks the component for each cell's text, colour, alignment and font. New ticks enter through
 * showTable, which stores them, raises showFlag, fits the price column and reloads the model. Text
 * and colour both pass through tickAt, so a cleared showFlag blanks rows without dropping their
 * data. zsFlag, dataPre and closep are read whenever a cell is asked for, so they should be set
 * before showTable, whose column fitting already formats prices with dataPre.
 */
#include "quoteviews/DataTickComponent.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/QuoteTableModel.h"

#include "ui/Canvas.h"
#include "ui/Fonts.h"

#include <QHeaderView>
#include <algorithm>
#include <cmath>

namespace etrade {

class DataTickComponent::Model : public QuoteTableModel {
public:
    Model(const DataTickComponent& list, QObject* parent) : QuoteTableModel(parent), list_(list) {}
    // Counts the ticks whatever showFlag says, so hidden rows still exist and merely come back
    // empty. A valid parent gets 0 because a flat table has no child rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : list_.numberOfRows(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        switch (role) {
        case Qt::DisplayRole: return list_.cellText(index.row(), index.column());
        case Qt::ForegroundRole: {
            const auto colour = list_.cellColour(index.row(), index.column());
            // Cells without a colour of their own fall back to white, which stays readable on the
            // black style sheet.
            return colour ? QVariant(*colour) : QVariant(QColor(Qt::white));
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(cellAlignment(index.column()));
        case Qt::FontRole: return cellFont();
        default: return {};
        }
    }

private:
    const DataTickComponent& list_;
};

DataTickComponent::DataTickComponent(const QRectF& frame, EGetData* theData, QWidget* parent)
    : EUBase(frame, theData, parent) {
    model_ = new Model(*this, this);
    table_ = new QTableView(this);
    // The model comes before the widths: setColumnWidth has no effect on a column the header does
    // not yet know.
    table_->setModel(model_);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setShowGrid(false);
    table_->setStyleSheet(QStringLiteral("QTableView { background: black; border: none; }"));
    for (int c = 0; c < kColumnCount; ++c) table_->setColumnWidth(c, kColumnWidths[c]);
    // A click selects nothing and hands the keyboard to the page.
    connect(table_, &QTableView::pressed, this, [this] {
        if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
    });
    // Without a parent the frame's own top edge stands in for the parent's height.
    setFrame(frame, parent ? parent->height() : frame.y() + frame.height());
}

void DataTickComponent::setFrame(const QRectF& frame, double parentHeight) {
    setGeometry(ChartTexts::childFrame(frame, parentHeight));
    const double w = frame.width();
    const double h = frame.height();
    // The rows fill the list from the top; the bottom 19 points stay free above the red line.
    // The table is as high as the whole rows that fit: a row it could only show in part
    // would be drawn cut through its figures.
    const double room = std::max(0.0, h - 19);
    const double rows = std::floor(room / kRowHeight) * kRowHeight;
    table_->setGeometry(ChartTexts::childFrame(QRectF(1, 19 + room - rows, std::max(0.0, w - 2), rows), h));
    // With h = 250 the table gets floor(231 / 20) = 11 whole rows, while n = 228 / 20 = 11 makes
    // showNum 10. The lower bound of 1 covers frames too low for any row.
    const auto n = static_cast<std::int32_t>((h - 22) / kRowHeight);
    showNum = std::max(1, n - 1);
    update();
}

void DataTickComponent::showTable(std::vector<TickInfo> ticks) {
    m_tickData = std::move(ticks);
    // Must precede fitPriceColumn: while the flag is clear cellText returns empty strings and
    // there would be no price to measure.
    showFlag = true;
    fitPriceColumn();
    reloadData();
}

QFont DataTickComponent::cellFont() { return platform::ui::Fonts::systemFont(13); }

// An index's five or six digits (or a dear stock's) are wider than the price column: it takes
// what the widest price held needs from the room the table has to spare at its right.
void DataTickComponent::fitPriceColumn() {
    QStringList prices;
    for (int row = 0; row < numberOfRows(); ++row) prices << cellText(row, kPrice);
    table_->setColumnWidth(kPrice, ChartTexts::fittedColumnWidth(*table_, cellFont(), prices, kColumnWidths[kPrice]));
}

void DataTickComponent::reloadData() { model_->reload(); }

// Returns null for a hidden list or a row out of range. The pointer refers into m_tickData and
// holds only until that vector changes.
const TickInfo* DataTickComponent::tickAt(int row) const {
    if (!showFlag || row < 0 || row >= numberOfRows()) return nullptr;
    return &m_tickData[static_cast<std::size_t>(row)];
}

QString DataTickComponent::volumeText(const TickInfo& tick) const {
    if (!zsFlag) return QString::number(tick.nowVol);
    // An index's volume is in hundreds; its hundredfold may pass 32 bits.
    const std::int64_t v = std::int64_t(tick.nowVol) * 100;
    if (v > 100000000) return QString::number(double(v) / 100000000, 'f', 1) + QStringLiteral("亿");
    // One 万 is 10000, so v / 10000 equals nowVol / 100, with the remainder cut off: nowVol 4567
    // gives v = 456700 and shows 45万. The branch above keeps one decimal instead: nowVol 1234567
    // shows 1.2亿.
    if (v >= 10001 && v < 100000000) return QString::number(tick.nowVol / 100) + QStringLiteral("万");
    return QString::number(v);
}

QString DataTickComponent::cellText(int row, int column) const {
    const TickInfo* tick = tickAt(row);
    if (!tick) return {};
    switch (column) {
    case kTime: return ChartTexts::getTimeFromMinute(tick->minute);
    case kPrice: return ChartTexts::priceText(tick->nowPrice, dataPre);
    case kVol: return volumeText(*tick);
    case kFlag:
        if (zsFlag) return {};
        if (tick->inOutFlag == 1) return QStringLiteral("S");
        if (tick->inOutFlag == 0) return QStringLiteral("B");
        // Reached only when inOutFlag is neither 0 nor 1; nphflag then decides between P and an
        // empty cell.
        return tick->nphflag != 0 ? QStringLiteral("P") : QString();
    default: return {};
    }
}

std::optional<QColor> DataTickComponent::cellColour(int row, int column) const {
    const TickInfo* tick = tickAt(row);
    if (!tick) return std::nullopt;
    switch (column) {
    case kTime: return ChartTexts::white();
    case kPrice: return ChartTexts::priceColour(tick->nowPrice, closep);
    case kVol: return ChartTexts::yellow();
    case kFlag:
        if (zsFlag) return std::nullopt;
        if (tick->inOutFlag == 1) return ChartTexts::green();
        if (tick->inOutFlag == 0) return ChartTexts::red();
        // White serves the P mark; for an empty mark the colour has nothing to show on.
        return ChartTexts::white();
    default: return std::nullopt;
    }
}

Qt::Alignment DataTickComponent::cellAlignment(int column) {
    switch (column) {
    case kPrice: return Qt::AlignHCenter | Qt::AlignVCenter;
    case kVol: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void DataTickComponent::paintEvent(QPaintEvent* event) {
    EUBase::paintEvent(event);
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height());
    canvas.setAntialias(false);
    canvas.setStrokeColor(ChartTexts::red());
    canvas.setLineWidth(0.6);
    // The half-point offset puts the thin line on the middle of a pixel row rather than on the
    // border between two.
    canvas.strokeLine(QPointF(0, 0.5), QPointF(width() - 1, 0.5));
}

}  // namespace etrade
