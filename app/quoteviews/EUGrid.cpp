/*
 * Builds the quote list's pane, lays out its parts, paints its background and supplies the text
 * and colour of its cells. Two tables share gridArray: each has a model that starts at its own
 * catalogue column, and both read the rows back through the pane's cell methods. The frame, the
 * selected row's bar and the empty-list note are painted by the pane itself, so the bar's geometry
 * has to agree with the tables' row pitch. A new size goes through applyFrameChange, which asks
 * for another page only when the number of rows that fit has changed.
 */
#include "quoteviews/EUGrid.h"

#include "quoteviews/GridCellFormat.h"
#include "quoteviews/GridColumns.h"
#include "quoteviews/GridTableModel.h"
#include "quoteviews/StockArray.h"

#include "quote/QuoteRequests.h"
#include "ui/Fonts.h"
#include "uikit/UiText.h"
#include "uikit/iTableColumnHeaderCell.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace etrade {

// The order of the calls matters: dealRightMenu hands its menu to both tables and layoutChildren
// places tables, pop-up and buttons, so all of these must exist by then. gridInfo is filled before
// the models are made because numberOfRows reads wantnum.
EUGrid::EUGrid(EGetData* theData, const QRectF& frame, QWidget* parent)
    : GridPane(frame, theData, parent), viewRect(frame) {
    gridInfo.extype = 0;
    gridInfo.startxh = 0;
    gridInfo.wantnum = rowsFor(frame.height(), 26, m_fheightofrow);
    gridInfo.grid_domain = 6;
    gridInfo.coltype = 14;
    gridInfo.sorttype = 1;
    buildTables();
    buildDomainControls();
    dealRightMenu();
    layoutChildren(false);
}

EUGrid::~EUGrid() {
    // The tables report to the pane and their models read from it: both go while it is whole.
    delete tableView_;
    delete fixTableView_;
    // The models follow the views that use them. Deleting a child also takes it off its parent's
    // list, so QWidget's destructor does not delete it a second time.
    delete model_;
    delete fixModel_;
}

// Counts whole rows only: with 454 points left and a pitch of 27, 16.8 becomes 16. The clamp comes
// before the cast because a negative or huge double must not reach the integer conversion
// unchecked.
std::int32_t EUGrid::rowsFor(double height, double reserved, float rowHeight) {
    // A pane too low for one row still asks for one, so that paging never divides by zero.
    const double rows = std::floor((height - reserved) / (rowHeight + EuTableView::kRowSpacing));
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::clamp(rows, 0.0, 10000.0)));
}

// Image coordinates grow downwards, so the triangle with its base at y 6 and its tip at (4.5, 0)
// is the one that points up.
QImage EUGrid::sortMark(bool up) {
    QImage mark(9, 6, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and those outside the triangle would show as noise
    // without this fill.
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    const QPolygonF triangle = up ? QPolygonF({QPointF(0, 6), QPointF(9, 6), QPointF(4.5, 0)})
                                  : QPolygonF({QPointF(0, 0), QPointF(9, 0), QPointF(4.5, 6)});
    p.drawPolygon(triangle);
    return mark;
}

void EUGrid::buildTables() {
    const int rowHeight = static_cast<int>(m_fheightofrow);
    fixTableView_ = new EuTableView(1, rowHeight, this);
    tableView_ = new EuTableView(2, rowHeight, this);
    fixModel_ = new GridTableModel(*this, 0, GridColumns::kFixedColumns, this);
    model_ = new GridTableModel(*this, GridColumns::kFixedColumns,
                                GridColumns::kColumnCount - GridColumns::kFixedColumns, this);
    for (auto [table, model] : {std::pair{fixTableView_, fixModel_}, std::pair{tableView_, model_}}) {
        table->setModel(model);
        table->setM_delegate(this);
        for (int section = 0; section < model->columnCount(); ++section) {
            const GridColumn& c = GridColumns::column(model->firstColumn() + section);
            table->header()->setHeaderCell(section, iTableColumnHeaderCell(uitext::fromUtf8(c.title)));
            table->setColumnWidth(section, c.width);
        }
        // sectionClicked reports the logical section, which stays the same when columns are
        // dragged, so adding the model's first column always gives the catalogue column. With
        // three fixed columns, section 2 of the main table is column 5.
        const int first = model->firstColumn();
        connect(table->header(), &QHeaderView::sectionClicked, this,
                [this, first](int section) { tableColumnClicked(first + section); });
    }
    // A drag ends in one move here, where the other desktop reports each step of it.
    tableView_->header()->setSectionsMovable(true);
    arrangeColumns();  // before the moves are followed: this one is the settings' own
    // The two ints used here are positions on screen, not logical sections. One signal stands for
    // the whole drag, so the move is recorded and then finished in the same call.
    connect(tableView_->header(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        tableViewShouldReorderColumn(from, to);
        tableViewColumnDidMove();
    });
}

void EUGrid::buildDomainControls() {
    sortButton_ = new QComboBox(this);
    for (std::int32_t id : GridColumns::popUpDomains())
        sortButton_->addItem(uitext::fromUtf8(GridColumns::domain(id)->title), id);
    sortButton_->setCurrentIndex(6);
    // Neither the pop-up nor the buttons take the focus, so a click on them leaves the keys with
    // the list.
    sortButton_->setFocusPolicy(Qt::NoFocus);
    // The signal is activated, which only a user's choice sends; setting the index from code asks
    // for no list. The domain travels as item data, so the order of the entries is free to change.
    connect(sortButton_, &QComboBox::activated, this,
            [this](int index) { domainMenu(sortButton_->itemData(index).toInt()); });
    for (const GridDomain& d : GridColumns::domains()) {
        if (d.buttonTitle.empty()) continue;
        auto* button = new QPushButton(uitext::fromUtf8(d.buttonTitle), this);
        button->setCheckable(true);
        button->setFlat(false);
        button->setFocusPolicy(Qt::NoFocus);
        // The pane is black in either appearance, so its buttons are too.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: #202020; color: #dddddd; border: 1px solid #555555;"
                           " border-radius: 0; padding: 0; }"
                           "QPushButton:checked { background: #3a6ea5; color: white; }"));
        // The id is copied for the lambda, which lives as long as the button and not just for this
        // turn of the loop.
        const std::int32_t id = d.id;
        // Qt toggles the button itself; the pane decides which one is on.
        connect(button, &QPushButton::clicked, this, [this, id] { domainMenu(id); });
        buttons_[id] = button;
    }
}

QPushButton* EUGrid::domainButton(std::int32_t domain) const {
    // Uses find rather than the subscript operator, which would add a null button for an unknown
    // domain that the loops over buttons_ would then dereference.
    const auto it = buttons_.find(domain);
    return it == buttons_.end() ? nullptr : it->second;
}

// With a width of 1000 the tables first cover 0 to 310 and 310 to 1000. After a move they cover -5
// to 310 and 305 to 1000: both left edges shift, the widths grow by the same 5, and the right
// edges stay put.
void EUGrid::layoutChildren(bool moved) {
    const int W = static_cast<int>(viewRect.width());
    const int H = static_cast<int>(viewRect.height());
    const int tableHeight = std::max(0, H - kBottomBar);
    // After the first frame change both tables move 5 points left, as they always did.
    const int shift = moved ? 5 : 0;
    fixTableView_->setGeometry(-shift, 0, kFixedWidth + shift, tableHeight);
    tableView_->setGeometry(kFixedWidth - shift, 0, std::max(0, W - kFixedWidth + shift), tableHeight);
    sortButton_->setGeometry(0, H - kBottomBar, kPopUpWidth, kBottomBar);
    for (const GridDomain& d : GridColumns::domains())
        if (auto* button = domainButton(d.id))
            button->setGeometry(d.buttonX, H - kBottomBar, d.buttonWidth, kBottomBar);
}

// viewRect is set before setGeometry so that, for a frame of whole points, the resize event finds
// its size already recorded and returns. Otherwise the layout and the page request would run
// twice.
void EUGrid::setFrame(const QRectF& frame) {
    viewRect = frame;
    setGeometry(frame.toRect());
    applyFrameChange(frame.size());
}

void EUGrid::resizeEvent(QResizeEvent* event) {
    GridPane::resizeEvent(event);
    if (QSizeF(event->size()) == viewRect.size()) return;
    viewRect = QRectF(pos(), QSizeF(event->size()));
    applyFrameChange(viewRect.size());
}

// The selection returns to the first row, since the old one may not fit the new height. A height
// change that leaves the row count alone, say 16 before and after, moves the children but sends no
// request.
void EUGrid::applyFrameChange(const QSizeF& size) {
    selectIndex = 0;
    layoutChildren(true);
    const std::int32_t rows = rowsFor(size.height(), EuTableView::kHeaderHeight + kBottomBar, m_fheightofrow);
    if (rows != gridInfo.wantnum) {
        gridInfo.wantnum = rows;
        getTheData(-1, -1);
    }
    update();
}

void EUGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
    const double W = viewRect.width();
    const double H = viewRect.height();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Red, or amber and doubled while the list has the keys.
    const bool keys = hasFocus();
    painter.setPen(QPen(keys ? QColor(255, 190, 0) : QColor(255, 0, 0), keys ? 2.0 : 1.1));
    painter.setBrush(Qt::NoBrush);
    // The outline is drawn one point short of the width and height because an unsmoothed
    // rectangle's right and bottom lines fall just beyond its size.
    painter.drawRect(QRectF(0, 0, W - 1, H - 1));
    // selectIndex can be negative after the selected stock has left the page, or lie past the rows
    // shown; then no bar is drawn.
    if (selectIndex >= 0 && selectIndex < numberOfRows()) {
        const double pitch = m_fheightofrow + EuTableView::kRowSpacing;
        painter.fillRect(QRectF(2, EuTableView::kHeaderHeight + selectIndex * pitch, W - 4, pitch), QColor(0, 0, 255));
    }
    if (const QString note = emptyNote(); !note.isEmpty()) {
        painter.setPen(QColor(200, 200, 200));
        painter.setFont(platform::ui::Fonts::systemFont(15));
        painter.drawText(
            QRectF(0, EuTableView::kHeaderHeight, W, std::max(0.0, H - EuTableView::kHeaderHeight - kBottomBar)),
            Qt::AlignCenter, note);
    }
}

QString EUGrid::emptyNote() const { return emptyList_ ? QStringLiteral("本类没有证券") : QString(); }

// Accepting the press keeps it from passing on to the parent widget.
void EUGrid::mousePressEvent(QMouseEvent* event) { event->accept(); }

void EUGrid::focusInEvent(QFocusEvent* event) {
    GridPane::focusInEvent(event);
    // The frame's colour and thickness depend on hasFocus, so a change of focus needs a repaint
    // here and in focusOutEvent.
    update();
}

void EUGrid::focusOutEvent(QFocusEvent* event) {
    GridPane::focusOutEvent(event);
    update();
}

// ---- Cells ----

int EUGrid::numberOfRows() const {
    // gridArray may be longer than the page: 20 rows with a wantnum of 16 show 16. wantnum must
    // not be negative, as the unsigned cast would turn it into a huge limit.
    return static_cast<int>(std::min<std::size_t>(gridArray.size(), static_cast<std::size_t>(gridInfo.wantnum)));
}

std::string EUGrid::breedOf(const SinHqInfo& row) const {
    return QuoteRequests::GetBreedTypeStr2(static_cast<std::int16_t>(row.setcode), row.gpcode);
}

std::optional<std::pair<std::int32_t, std::string>> EUGrid::watchEntryAt(int row) const {
    auto* zoz = operZOZDelegate();
    if (!zoz) return std::nullopt;
    const auto entry = StockArray::parseEntry(zoz->getStockCode(gridInfo.startxh, gridInfo.wantnum, row));
    if (!entry) return std::nullopt;
    return std::pair{entry->market, entry->code};
}

std::string EUGrid::watchTextAt(int row) const {
    auto* zoz = operZOZDelegate();
    if (!zoz) return {};
    std::string entry = zoz->getStockCode(gridInfo.startxh, gridInfo.wantnum, row);
    // Rows past the page list's run into the extension list, whose entries carry a "#".
    return entry.find('#') == std::string::npos ? entry : std::string();
}

// A stored "5#00700" gives 00700. An entry that does not parse is given as stored, unless it
// contains a "#", in which case watchTextAt leaves it empty.
std::string EUGrid::unquotedCodeAt(int row) const {
    const auto entry = watchEntryAt(row);
    return entry ? entry->second : watchTextAt(row);
}

std::string EUGrid::cellText(int row, int column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= gridArray.size()) return {};
    const SinHqInfo& r = gridArray[static_cast<std::size_t>(row)];
    // Rows are numbered through the whole list, not per page: with startxh 32, row 0 is number 33.
    const int position = gridInfo.startxh + row + 1;
    // A row without a quote has no usable code of its own, so columns 1 and 2 take theirs from the
    // watch-list entry; the lookup is skipped for the other columns.
    if (!GridCellFormat::carriesQuote(r.gpcode)) {
        return GridCellFormat::noQuoteText(column, position,
                                           column == 1 || column == 2 ? unquotedCodeAt(row) : std::string());
    }
    std::string text = GridCellFormat::cellText(r, column, position, column == 2 ? breedOf(r) : std::string());
    if (ranksBy(column)) return GridCellFormat::rankedText(r, column, std::move(text));
    return text;
}

bool EUGrid::ranksBy(int column) const {
    if (isWatchList() || (gridInfo.sorttype != 1 && gridInfo.sorttype != 2)) return false;
    // The range is checked first because the catalogue lookup needs a valid column.
    return column >= 0 && column < GridColumns::kColumnCount &&
        GridColumns::column(column).sortType == gridInfo.coltype;
}

std::optional<QColor> EUGrid::cellColour(int row, int column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= gridArray.size()) return std::nullopt;
    // Figures the server has not confirmed since it stopped answering read as old, not as
    // the market's.
    if (oldFigures_) return GridCellFormat::gray();
    const SinHqInfo& r = gridArray[static_cast<std::size_t>(row)];
    bool listed = false;
    // Only column 2 depends on whether the stock is in the watch list, so the store is searched
    // once per row rather than for each cell.
    if (column == 2)
        if (auto* zoz = operZOZDelegate()) listed = zoz->stockIsIn(r.gpcode, r.setcode);
    return GridCellFormat::cellColour(r, column, listed);
}

void EUGrid::reloadTables() {
    fixModel_->reload();
    model_->reload();
    // Fitting comes after both reloads, because the width needed is measured from the new cells.
    fitRankedColumn();
}

void EUGrid::fitRankedColumn() {
    // A column widened for a ranking gets its own width back once the list is ranked by another.
    if (widenedColumn_ >= 0 && widenedColumn_ != lastColumn_) {
        tableView_->setColumnWidth(widenedColumn_ - GridColumns::kFixedColumns,
                                   GridColumns::column(widenedColumn_).width);
        widenedColumn_ = -1;
    }
    // The figures of a ranked money column may name their currency, which is only worth
    // anything read whole.
    const int column = lastColumn_;
    if (column < GridColumns::kFixedColumns || !ranksBy(column) || !GridCellFormat::inMoney(column)) return;
    const int section = column - GridColumns::kFixedColumns;
    // QTableView makes its own override of sizeHintForColumn protected; through the base class the
    // same virtual method can be called.
    const int need = static_cast<const QAbstractItemView*>(tableView_)->sizeHintForColumn(section);
    // The column only grows while it stays the ranked one: at 120 wide, figures that need 100
    // leave it at 120, so it does not jump with each answer.
    if (need <= tableView_->columnWidth(section)) return;
    tableView_->setColumnWidth(section, need);
    widenedColumn_ = column;
}

}  // namespace etrade
