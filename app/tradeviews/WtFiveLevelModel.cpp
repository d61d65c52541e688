/*
 * Presents the rows of a WtFiveLevelSource as a read-only table of three columns without keeping
 * any rows itself. Row count, texts and colours are asked of the source whenever the view needs
 * them, so the source must outlive the model. After the rows change reload() has to be called, or
 * the view goes on with its old row count.
 */
#include "tradeviews/WtFiveLevelModel.h"

#include "tradeviews/PaletteColours.h"

#include "ui/QtAppearance.h"

namespace etrade {

WtFiveLevelModel::WtFiveLevelModel(const WtFiveLevelSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {}

int WtFiveLevelModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : source_.numberOfRows();
}

int WtFiveLevelModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant WtFiveLevelModel::data(const QModelIndex& index, int role) const {
    // A view may still hold an index from before the rows shrank, so the row is checked against
    // the present count.
    if (!index.isValid() || index.row() >= source_.numberOfRows()) return {};
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(source_.cellText(index.row(), index.column()));
    case Qt::ForegroundRole:
        return onPalette(source_.cellColour(index.row(), index.column()), platform::ui::QtAppearance::paletteIsDark());
    case Qt::TextAlignmentRole:
        return index.column() == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
    default: return {};
    }
}

void WtFiveLevelModel::reload() {
    beginResetModel();
    endResetModel();
}

}  // namespace etrade
