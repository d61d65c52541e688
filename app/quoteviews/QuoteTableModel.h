#pragma once
// The base of the quote views' read-only table models: rows come from the pane, cells are
// shown but never selected or edited, and a reload asks the pane again for everything.

#include <QAbstractTableModel>

namespace etrade {

class QuoteTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled; }
    void reload() {
        beginResetModel();
        endResetModel();
    }
};

}  // namespace etrade
