#pragma once

#include "quoteviews/GridCellSource.h"

#include <QAbstractTableModel>

namespace etrade {

// One table's share of the grid's columns (a run of catalogue columns from `first`): texts,
// colours, centred alignment (the name left), the 15-point system font, and the titles.
class GridTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kFontSize = 15;

    GridTableModel(const GridCellSource& source, int first, int count, QObject* parent = nullptr);

    int firstColumn() const { return first_; }
    // The table shows the rows again from the start.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const GridCellSource& source_;
    int first_;
    int count_;
};

}  // namespace etrade
