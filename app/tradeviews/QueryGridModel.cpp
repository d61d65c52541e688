/*
 * Serves rows owned elsewhere to a table view, with columns that each name the cell (element) they
 * show. The view's requests come through data and headerData, which take text and colour from the
 * row at the moment of asking, so nothing is cached. A header click only updates the caller's sort
 * state and the indicator; the rows are not reordered here. After the rows change or are
 * reordered, reload has to be called.
 */
#include "tradeviews/QueryGridModel.h"

#include "tradeviews/PaletteColours.h"

#include <QColor>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace etrade {

// The rows are borrowed: the pointer must not be null and must outlive the model, as rowCount
// reads through it unchecked.
QueryGridModel::QueryGridModel(const std::vector<QueryRow>* rows, std::function<bool()> dark, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), dark_(std::move(dark)) {}

// Widest of the given width, the padded title and the padded cells measured. With 60 given, a
// title of 50 makes 66, and a cell of 80 then makes 96. Rows without the element are passed over.
int QueryGridModel::fittingWidth(const QFontMetrics& metrics, const QString& title, int given,
                                 const std::vector<QueryRow>& rows, std::int32_t element) {
    // The first rows decide: measuring every row of a long list would cost more than it shows.
    constexpr std::size_t kMeasuredRows = 100;
    constexpr int kPadding = 16;
    int width = std::max(given, metrics.horizontalAdvance(title) + kPadding);
    const std::size_t n = std::min(rows.size(), kMeasuredRows);
    for (std::size_t i = 0; i < n; ++i) {
        if (element < 0 || static_cast<std::size_t>(element) >= rows[i].cells.size()) continue;
        const QString text = QString::fromStdString(rows[i].cells[static_cast<std::size_t>(element)]);
        width = std::max(width, metrics.horizontalAdvance(text) + kPadding);
    }
    return width;
}

void QueryGridModel::setColumns(std::vector<QueryGridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

// The model cannot see a change behind its pointer; the reset makes the views read counts and
// cells afresh, and drops their selection.
void QueryGridModel::reload() {
    beginResetModel();
    endResetModel();
}

int QueryGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

int QueryGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Rows may hold fewer cells than the columns name, and an element may be negative: both give empty
// text.
QString QueryGridModel::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const QueryRow& r = (*rows_)[static_cast<std::size_t>(row)];
    const std::int32_t element = columns_[static_cast<std::size_t>(column)].element;
    if (element < 0 || static_cast<std::size_t>(element) >= r.cells.size()) return {};
    // In this mode element 0 shows the row's "newvalue" parameter in place of its cell, and is
    // empty until there is one.
    if (editedFirstCell_ && element == 0) {
        const auto it = r.param.find("newvalue");
        return it == r.param.end() ? QString() : QString::fromStdString(it->second);
    }
    return QString::fromStdString(r.cells[static_cast<std::size_t>(element)]);
}

QColor QueryGridModel::cellColor(int row, int column) const {
    const bool dark = dark_ && dark_();
    const QColor plain = dark ? QColor(Qt::white) : QColor(Qt::black);
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return plain;
    // Tested before the row's own colour, so the edited cell stays red whatever the row says.
    if (editedFirstCell_ && columns_[static_cast<std::size_t>(column)].element == 0) return QColor(Qt::red);
    const QueryRow& r = (*rows_)[static_cast<std::size_t>(row)];
    // White is the rows' word for the plain text colour of the appearance.
    if (!r.color || *r.color == Color::white()) return plain;
    // An opaque red (255, 0, 0) becomes (255, 150, 150) on the dark appearance; with another alpha
    // it matches no entry there and stays as it is.
    return onPalette(QColor(r.color->r, r.color->g, r.color->b, r.color->a), dark);
}

QVariant QueryGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column());
    case Qt::ForegroundRole: return cellColor(index.row(), index.column());
    // The column is not range-checked here, unlike in the text and colour lookups: the index must
    // be a current one of this model.
    case Qt::SizeHintRole: return QSize(columns_[static_cast<std::size_t>(index.column())].width, kRowHeight);
    default: return {};
    }
}

QVariant QueryGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= columnCount()) return {};
    return columns_[static_cast<std::size_t>(section)].title;
}

void QueryGridModel::setUpTable(QTableView& table, QAbstractItemView::SelectionMode mode) {
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(mode);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.verticalHeader()->setVisible(false);
    table.verticalHeader()->setDefaultSectionSize(kRowHeight);
    table.horizontalHeader()->setFixedHeight(16);
    table.horizontalHeader()->setSectionsMovable(false);
    // Fixed sections cannot be dragged by the user; widths change only when the code sets them.
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.setFocusPolicy(Qt::NoFocus);
}

// The sort column is kept as an element, not as the view's column number, so the two may differ.
// False means the click hit no column and the sort state is untouched.
bool QueryGridModel::sortOnHeaderClick(QHeaderView& header, int column, std::int32_t& sortColumn,
                                       std::int32_t& sortDirection) const {
    if (column < 0 || column >= static_cast<int>(columns_.size())) return false;
    const std::int32_t element = columns_[static_cast<std::size_t>(column)].element;
    if (element == sortColumn) {
        // 1, -1, 0 and round again; a direction outside the cycle falls back to the answer order.
        sortDirection = sortDirection == 1 ? -1 : (sortDirection == 0 ? 1 : 0);
    } else {
        sortColumn = element;
        // A new column takes over the direction in force: from -1 on one column, a click on
        // another sorts that one by -1, and the next click there gives 0.
        if (sortDirection == 0) sortDirection = 1;
    }
    header.setSortIndicatorShown(sortDirection != 0);
    header.setSortIndicator(column, sortDirection == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}

}  // namespace etrade
