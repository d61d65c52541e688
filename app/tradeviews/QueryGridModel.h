#pragma once
// The grid of a query or cancel page over the page's shown rows: one column per visible
// answer field, each naming the row element it shows. Rows are read in place, so a grid
// of many thousand rows costs only what is on screen.

#include "trade/TradeQueryLists.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QString>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <vector>

namespace etrade {

struct QueryGridColumn {
    std::int32_t element = 0;  // the row element shown (the column's identifier)
    QString title;
    std::int32_t width = 0;
    std::int32_t coltype = 0;
};

class QueryGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;

    // `rows` is the page's shown list; it outlives the model.
    QueryGridModel(const std::vector<QueryRow>* rows, std::function<bool()> dark, QObject* parent = nullptr);

    // The editable priority list shows its first element from the row's "newvalue", in red.
    void setEditedFirstCell(bool on) { editedFirstCell_ = on; }
    void setColumns(std::vector<QueryGridColumn> columns);
    const std::vector<QueryGridColumn>& columns() const { return columns_; }
    // The rows changed in place or were replaced.
    void reload();

    // A column wide enough for its title and the cells of the first rows, at least `given`.
    static int fittingWidth(const QFontMetrics& metrics, const QString& title, int given,
                            const std::vector<QueryRow>& rows, std::int32_t element);

    // Sets `table` up as a query grid: whole rows selected in `mode`, nothing edited, no row
    // header, a 16-point column header whose sections neither move nor resize, no key focus.
    static void setUpTable(QTableView& table, QAbstractItemView::SelectionMode mode);

    // A click on header `column`: the same column cycles descending, ascending and unsorted;
    // another column keeps the direction (descending when the grid was unsorted). Updates the
    // sort state and the header's indicator; false for a column outside the grid.
    bool sortOnHeaderClick(QHeaderView& header, int column, std::int32_t& sortColumn,
                           std::int32_t& sortDirection) const;

    // The text of a cell: empty for a row beyond the list or an element the row lacks.
    QString cellText(int row, int column) const;
    QColor cellColor(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::vector<QueryRow>* rows_;
    std::function<bool()> dark_;
    std::vector<QueryGridColumn> columns_;
    bool editedFirstCell_ = false;
};

}  // namespace etrade
