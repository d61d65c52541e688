/*
 * Serves a run of catalogue columns to a Qt view, asking the GridCellSource for each cell when the
 * view asks and keeping no copy. The source is held by reference, so it must outlive the model.
 * After its rows change, reload() has to be called for the view to read them again.
 */
#include "quoteviews/GridTableModel.h"

#include "quoteviews/GridColumns.h"

#include "ui/Fonts.h"

namespace etrade {

GridTableModel::GridTableModel(const GridCellSource& source, int first, int count, QObject* parent)
    : QAbstractTableModel(parent), source_(source), first_(first), count_(count) {}

// There is nothing to rebuild between the two calls; the reset alone makes attached views drop
// their indexes and query again.
void GridTableModel::reload() {
    beginResetModel();
    endResetModel();
}

// A valid parent is a cell, and cells of a flat table have no children.
int GridTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : source_.numberOfRows(); }

int GridTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the live count, as the source may have shrunk since the view last
    // asked.
    if (!index.isValid() || index.row() >= source_.numberOfRows()) return {};
    const int column = first_ + index.column();
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(source_.cellText(index.row(), column));
    case Qt::ForegroundRole: {
        const auto colour = source_.cellColour(index.row(), column);
        return colour ? QVariant(*colour) : QVariant();
    }
    case Qt::TextAlignmentRole:
        // The test uses the catalogue number: a model starting at column 3 never matches it.
        return column == 2 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    case Qt::FontRole: return platform::ui::Fonts::systemFont(kFontSize);
    default: return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= count_) return {};
    return QString::fromUtf8(GridColumns::column(first_ + section).title.data(),
                             static_cast<qsizetype>(GridColumns::column(first_ + section).title.size()));
}

}  // namespace etrade
