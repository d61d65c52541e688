// The quote panel's model, tables, cell values and colours, trade menu and clicks.
#include "quoteviews/DataHqComponent.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/QuoteTableModel.h"
#include "quoteviews/EuTableView.h"
#include "quoteviews/HqNoticeTexts.h"

#include "quote/HubState.h"
#include "ui/Alert.h"
#include "ui/Fonts.h"
#include "uikit/PageTypes.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace etrade {

namespace {

// Returns null for an index outside the list. The pointer refers into the list itself, so it must
// not be kept across a change of the list.
const std::string* entry(const std::vector<std::string>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? &list[static_cast<std::size_t>(i)] : nullptr;
}

QString titleAt(const std::vector<std::string>& titles, int row) {
    const std::string* t = entry(titles, row);
    return t ? QString::fromStdString(*t) : QString();
}

}  // namespace

// One class serves both tables, and the tag picks which of the panel's methods it asks. It holds
// no cell data of its own: after the quote or the titles change, the panel has to call reload so
// that the views ask again.
class DataHqComponent::Model : public QuoteTableModel {
public:
    Model(const DataHqComponent& panel, int tag, QObject* parent) : QuoteTableModel(parent), panel_(panel), tag_(tag) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // The tables are flat, so a valid parent, meaning a cell, has no children.
        return parent.isValid() ? 0 : panel_.numberOfRows(tag_);
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : (tag_ == kBookTag ? int(kBookColumns) : int(kIndexColumns));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const bool book = tag_ == kBookTag;
        const int row = index.row();
        const int column = index.column();
        switch (role) {
        case Qt::DisplayRole: return book ? panel_.bookText(row, column) : panel_.indexText(row, column);
        case Qt::ForegroundRole: {
            const auto colour = book ? panel_.bookColour(row, column) : panel_.indexColour(row, column);
            return colour ? QVariant(*colour) : QVariant(ChartTexts::white());
        }
        case Qt::TextAlignmentRole: {
            const bool right = book ? column == kVol : column == kZsPrice;
            return QVariant::fromValue((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        // tableLayout and fitBookPrices measure with this same font; giving the cells another one
        // here would make row heights and the price column wrong.
        case Qt::FontRole: return cellFont(book);
        default: return {};
        }
    }

private:
    const DataHqComponent& panel_;
    int tag_;
};

// The order matters: the menu must exist before it is handed to the book, and setFrame comes last
// because it lays out both tables and asks them for their row counts.
DataHqComponent::DataHqComponent(const QRectF& frame, EGetData* theData, QWidget* parent)
    : HqPanel(frame, theData, parent), viewRect(frame) {
    const int f = static_cast<int>(rowHeight());
    const bool modern = HubState::kSystemVersion >= 11;
    auto makeTable = [this, f](int tag, Model*& model, std::initializer_list<int> widths) {
        auto* table = new EuTableView(tag, f, this);
        table->horizontalHeader()->hide();
        table->setM_delegate(this);
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        model = new Model(*this, tag, this);
        table->setModel(model);
        int c = 0;
        for (int w : widths) table->setColumnWidth(c++, w);
        return table;
    };
    book_ = makeTable(kBookTag, bookModel_,
                      modern ? std::initializer_list<int>{35, 70, 75} : std::initializer_list<int>{70, 60, 75});
    // Taken before fitBookPrices first runs, so that later fits start from the column's own width
    // and not from an already widened one.
    bookPriceWidth_ = book_->columnWidth(kPrice);
    index_ = makeTable(kIndexTag, indexModel_,
                       modern ? std::initializer_list<int>{70, 100} : std::initializer_list<int>{90, 110});
    buildMenu();
    book_->setRightMenu(hqMenu_);
    // Without a parent the frame's upper edge stands in for the parent's height, which puts the
    // panel at the top.
    setFrame(frame, parent ? parent->height() : frame.y() + frame.height());
}

DataHqComponent::~DataHqComponent() = default;

double DataHqComponent::rowHeight() { return HubState::kSystemVersion < 11 ? 20 : 21; }

double DataHqComponent::bandWidth() { return HubState::kSystemVersion < 11 ? 205 : 230; }

// Seven field rows, plus the note rows that drawNotes fills: six for KCB and CYB, one for JYSJJ.
// The table sits on top of this band, so a new note row has to be counted here as well.
int DataHqComponent::bandRows() const {
    if (m_strgglb == "KCB" || m_strgglb == "CYB") return 13;
    if (m_strgglb == "JYSJJ") return 8;
    return 7;
}

void DataHqComponent::buildMenu() {
    hqMenu_ = new QMenu(QString(), this);
    // Indexed by MenuTag, so the order must follow that enum. Qt shows what follows the tab in the
    // menu's shortcut column.
    const char* const titles[] = {"闪电买入\t21", "闪电卖出\t23", "普通买入\t221", "普通卖出\t223", "撤单查询\t22"};
    for (int tag = kFastBuy; tag <= kCancel; ++tag) {
        QAction* action = hqMenu_->addAction(QString::fromUtf8(titles[tag]));
        connect(action, &QAction::triggered, this, [this, tag] { rightMenu(tag); });
    }
}

void DataHqComponent::setFrame(const QRectF& frame, double parentHeight) {
    // Must be stored before layoutTables, which computes from viewRect and not from the widget's
    // geometry.
    viewRect = frame;
    setGeometry(ChartTexts::childFrame(frame, parentHeight));
    layoutTables();
    update();
}

// Starts from the usual pitch and squeezes it only if the rows would leave less than 24 for the
// title. Suppose ten rows have a room of 224 and do not fit: (224 - 24) / 10 gives a pitch of 20.
// If the text needs 23, the pitch becomes 23, floor(200 / 23) = 8 rows are shown and the title
// gets 224 - 184 = 40.
DataHqComponent::TableLayout DataHqComponent::tableLayout() const {
    const double f = rowHeight();
    const bool zs = currInfo_ && currInfo_->zsflag;
    const int rows = numberOfRows(zs ? kIndexTag : kBookTag);
    TableLayout layout;
    layout.band = zs ? f : bandRows() * f;
    layout.pitch = f + EuTableView::kRowSpacing;
    layout.shown = std::max(rows, 0);
    const double room = std::max(viewRect.height() - layout.band, 0.0);
    // Testing rows first also keeps the division below from dividing by zero while no titles are
    // set.
    if (rows > 0 && rows * layout.pitch > room - kMinTitleStrip) {
        // A row lower than its text would cut the text through.
        const double text = std::ceil(QFontMetricsF(cellFont(!zs)).height());
        layout.pitch = std::max(std::floor((room - kMinTitleStrip) / rows), text);
        // With less room than the minimum title strip the quotient is negative; the clamp turns
        // that into no rows, and the title then gets the whole room.
        layout.shown = std::clamp(static_cast<int>(std::floor((room - kMinTitleStrip) / layout.pitch)), 0, rows);
        if (layout.shown < rows) {
            // The table ends on a row's edge, so that its top row shows whole.
            layout.title = room - layout.shown * layout.pitch;
            return layout;
        }
    }
    // Here the rows fit whole, so with at least one row the strip ends up between 24 and 40. With
    // no rows it is the room itself, capped at 40.
    layout.title = std::clamp(room - rows * layout.pitch, 0.0, kTitleStrip);
    return layout;
}

// Places both tables in the same frame, since showBase makes just one of them visible. It has to
// run again after a change of frame, breed or row count, as each of these moves the layout.
void DataHqComponent::layoutTables() {
    const double w = viewRect.width();
    const double h = viewRect.height();
    const TableLayout layout = tableLayout();
    const QRect frame =
        ChartTexts::childFrame(QRectF(1, layout.band, w, std::max(h - layout.title - layout.band, 0.0)), h);
    for (EuTableView* table : {book_, index_}) {
        table->setGeometry(frame);
        if (table->verticalHeader()->defaultSectionSize() != static_cast<int>(layout.pitch))
            table->verticalHeader()->setDefaultSectionSize(static_cast<int>(layout.pitch));
        // The rows sit on the band.
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    }
}

// The number of titles is also the number of book rows, so new titles change the layout and not
// just the first column.
void DataHqComponent::setTitleArray(std::vector<std::string> titles) {
    titleArray = std::move(titles);
    reloadData();
}

void DataHqComponent::setZsTitleArray(std::vector<std::string> titles) {
    zsTitleArray = std::move(titles);
    reloadData();
}

QFont DataHqComponent::cellFont(bool book) { return platform::ui::Fonts::systemFont(book ? 14 : 13); }

// Six digits, or five with three decimals, are wider than the price column: it takes what the
// widest price needs from the room the book has to spare at its right.
void DataHqComponent::fitBookPrices() {
    // For an index or without a quote these texts are empty, so no price asks for extra width.
    QStringList prices;
    for (int row = 0; row < numberOfRows(kBookTag); ++row) prices << bookText(row, kPrice);
    book_->setColumnWidth(kPrice, ChartTexts::fittedColumnWidth(*book_, cellFont(true), prices, bookPriceWidth_));
}

// The layout follows the reload because the row count may have changed with the titles or with a
// switch between stock and index.
void DataHqComponent::reloadData() {
    fitBookPrices();
    bookModel_->reload();
    indexModel_->reload();
    layoutTables();
    update();
}

// Quote and breed are set together because bandRows, the frame lines and the notes go by the
// breed; a quote stored without it would be drawn in the previous security's layout.
void DataHqComponent::takeSnapshot(const SinHqInfo& info) {
    currInfo_ = info;
    m_strgglb = HqNoticeTexts::breedOf(info.setcode, info.gpcode);
}

// Dropping the old quote blanks the cells and makes the title fall back to the code and name given
// here. No repaint is requested, so the change shows with the next one.
void DataHqComponent::setOpenedStock(const std::string& code, std::int32_t market, const std::string& name) {
    currInfo_.reset();
    openedCode_ = code;
    openedMarket_ = market;
    openedName_ = name;
}

void DataHqComponent::showBase(const SinHqInfo& info) {
    takeSnapshot(info);
    book_->setVisible(!info.zsflag);
    index_->setVisible(info.zsflag);
    showFlag = true;
    showTable();
}

void DataHqComponent::showTable() {
    showFlag = true;
    // A row chosen for the previous contents must not stay highlighted or supply the price for an
    // order.
    selectIndex = -1;
    reloadData();
}

// Stores the quote without reloading or repainting. With a market of -1 the breed is settled by
// the code alone: six characters starting with 688 or 689 count as KCB and so get the 13-row band.
void DataHqComponent::ResetInfo(const SinHqInfo& info) {
    takeSnapshot(info);
    const std::string& code = info.gpcode;
    if (info.setcode == -1 && code.size() == 6 && (code.rfind("688", 0) == 0 || code.rfind("689", 0) == 0))
        m_strgglb = "KCB";
}

void DataHqComponent::ResetInfo2(const SinHqInfo& info) {
    const std::string before = m_strgglb;
    ResetInfo(info);
    // A new breed can change the band, from 7 to 13 rows for instance, and the tables must move
    // with it. With the same breed nothing is redrawn from here.
    if (m_strgglb != before) {
        layoutTables();
        update();
    }
}

// ---- Cells ----

int DataHqComponent::numberOfRows(int tag) const {
    if (tag == kBookTag) {
        const bool zs = currInfo_ && currInfo_->zsflag;
        return static_cast<int>((zs ? zsTitleArray : titleArray).size());
    }
    // Matches cases 0 to 13 of indexRowValue and indexColour.
    return tag == kIndexTag ? 14 : 0;
}

// Sell levels run downwards to the best one and buy levels downwards from it: row 0 is sellP[4],
// row 4 is sellP[0], row 5 is buyP[0] and row 9 is buyP[4]. A missing entry gives null. The
// pointers refer into currInfo_ and end with the next snapshot.
DataHqComponent::Level DataHqComponent::levelOf(int row) const {
    if (!currInfo_) return {};
    const SinHqInfo& q = *currInfo_;
    if (row >= 0 && row <= 4) return {entry(q.sellP, 4 - row), entry(q.sellV, 4 - row)};
    if (row >= 5 && row <= 9) return {entry(q.buyP, row - 5), entry(q.buyV, row - 5)};
    return {};
}

float DataHqComponent::levelPrice(int row) const {
    const Level level = levelOf(row);
    // Text that is not a number parses to 0 too, so callers treat it like a missing level.
    return level.price ? std::strtof(level.price->c_str(), nullptr) : 0.f;
}

QString DataHqComponent::priceText(double value) const {
    return ChartTexts::priceText(value, currInfo_ ? currInfo_->dataPre : 2);
}

QColor DataHqComponent::GetHqColor(double value) const {
    const double close = currInfo_ ? currInfo_->closeP : 0;
    if (value > close) return ChartTexts::red();
    if (value < close) return ChartTexts::green();
    return ChartTexts::white();
}

QColor DataHqComponent::GetHqColor2(double value) {
    if (value > 0) return ChartTexts::red();
    if (value < 0) return ChartTexts::green();
    return ChartTexts::white();
}

QString DataHqComponent::bookText(int row, int column) const {
    if (!showFlag || !currInfo_ || currInfo_->zsflag) return {};
    const Level level = levelOf(row);
    switch (column) {
    case kName: return titleAt(titleArray, row);
    case kPrice: {
        const float p = levelPrice(row);
        return level.price && p > 0.01f ? priceText(p) : QString();
    }
    // The number is parsed just to hide zero and unreadable volumes; the text is shown as it was
    // received.
    case kVol: return level.vol && std::atoll(level.vol->c_str()) > 0 ? QString::fromStdString(*level.vol) : QString();
    default: return {};
    }
}

std::optional<QColor> DataHqComponent::bookColour(int row, int column) const {
    if (!showFlag || !currInfo_ || currInfo_->zsflag) return std::nullopt;
    switch (column) {
    case kName: return ChartTexts::white();
    case kPrice: return GetHqColor(levelPrice(row));
    case kVol: return ChartTexts::yellow();
    default: return std::nullopt;
    }
}

// Dereferences currInfo_ unchecked, so callers must make sure there is a quote, as indexText does.
QString DataHqComponent::indexRowValue(int row) const {
    const SinHqInfo& q = *currInfo_;
    const bool sh = q.setcode == 1;
    const std::vector<SinHqInfo>* list = hubState() ? &hubState()->codeinfo_data : nullptr;
    // Market 1 uses the first position and other markets the second: row 0 reads entry 1 or 4, row
    // 1 entry 2 or 5. A missing hub state or a short list gives null and the cell stays blank.
    auto element = [&](std::size_t shIndex, std::size_t szIndex) -> const SinHqInfo* {
        const std::size_t i = sh ? shIndex : szIndex;
        return list && i < list->size() ? &(*list)[i] : nullptr;
    };
    auto buyPrice = [&](std::size_t entryIndex) -> QString {
        const SinHqInfo* e = element(0, 3);
        if (!e || entryIndex >= e->buyP.size()) return {};
        return HqNoticeTexts::largeNumberText(std::strtod(e->buyP[entryIndex].c_str(), nullptr));
    };
    const auto two = [](double v) { return QString::asprintf("%.2f", v); };
    // Before its first trade an index has no level, open, high or low, as a stock has no
    // price: those rows stay blank, and its change is none rather than the whole close.
    const bool traded = q.nowP > 0.001f;
    const auto tradedTwo = [&](double v) { return traded ? two(v) : QString(); };
    switch (row) {
    case 0:
    case 1: {
        const SinHqInfo* e = row == 0 ? element(1, 4) : element(2, 5);
        return e ? HqNoticeTexts::largeNumberText(e->amount) : QString();
    }
    case 2: return buyPrice(2);
    case 3: return buyPrice(0);
    case 4: return tradedTwo(q.nowP);
    case 5: return q.openP > 0.01f ? two(q.openP) : QString();
    case 6: return two(q.closeP);
    case 7: return two(traded ? double(q.nowP) - double(q.closeP) : 0.0);
    case 8: return two(q.zaf) + '%';
    // The day's range as a percentage of the previous close: a high of 3100, a low of 3040 and a
    // close of 3000 give 60 * 100 / 3000 = 2.00%.
    case 9: return two((double(q.maxP) - double(q.minP)) * 100 / double(q.closeP)) + '%';
    case 10: return HqNoticeTexts::largeNumberText(q.volume);
    case 11: return HqNoticeTexts::largeNumberText(q.amount);
    case 12: return tradedTwo(q.maxP);
    case 13: return tradedTwo(q.minP);
    default: return {};
    }
}

QString DataHqComponent::indexText(int row, int column) const {
    if (!showFlag || !currInfo_) return {};
    if (column == kZsName) return titleAt(zsTitleArray, row);
    return column == kZsPrice ? indexRowValue(row) : QString();
}

std::optional<QColor> DataHqComponent::indexColour(int row, int column) const {
    if (!showFlag || !currInfo_) return std::nullopt;
    if (column == kZsName) return ChartTexts::white();
    if (column != kZsPrice) return std::nullopt;
    const SinHqInfo& q = *currInfo_;
    switch (row) {
    case 4:
    case 7:
    // Level, change and percentage take their colour from the same comparison with the close, so
    // the three rows agree.
    case 8: return q.nowP > 0.001f ? GetHqColor(q.nowP) : ChartTexts::white();  // no change before a trade
    case 5: return GetHqColor(q.openP);
    case 12: return GetHqColor(q.maxP);
    case 13: return GetHqColor(q.minP);
    case 6:
    case 9: return ChartTexts::white();
    // Yellow is left for the amounts and counts in rows 0 to 3, 10 and 11.
    default: return row >= 0 && row <= 13 ? std::optional<QColor>(ChartTexts::yellow()) : std::nullopt;
    }
}

// ---- Trade menu and clicks ----

void DataHqComponent::rightMenu(int tag) {
    // The row under the menu click goes before the highlighted one. If both are -1, levelPrice
    // gives 0 and the order opens without a price.
    const int row = book_->clickedRow() >= 0 ? book_->clickedRow() : selectIndex;
    if (!hubState() || !hubState()->tradeLoginFlag) {
        platform::ui::Alert::show(platform::ui::Alert::kTitle, QStringLiteral("交易系统尚未登录!不能使用此功能"), false,
                                  this);
        return;
    }
    OperProcessDelegate* oper = operProcessDelegate();
    if (!oper) return;
    // Indexed by the tags kFastBuy to kSell, which is why kCancel has a branch of its own.
    static const std::int32_t typeIds[] = {pagetype::kFastOrder, pagetype::kFastOrder, pagetype::kOrderEntry,
                                           pagetype::kOrderEntry};
    if (tag >= kFastBuy && tag <= kSell) {
        const float price = levelPrice(row);
        const std::string text = price > 0.01f ? priceText(price).toStdString() : std::string();
        const std::string code = currInfo_ ? currInfo_->gpcode : std::string();
        const std::int32_t market = currInfo_ ? currInfo_->setcode : -1;
        // Buy tags are even and sell tags odd, so tag % 2 gives 0 for a buy and 1 for a sell;
        // reordering MenuTag would swap them. The price travels as a std::string inside the
        // std::any, and the receiver must cast to exactly that type.
        oper->getTradeProcess(code, market, typeIds[tag], tag % 2, -1, std::any(text));
    } else if (tag == kCancel) {
        oper->getTradeProcess(std::string(), -1, pagetype::kCancellation, 7, -1, std::any(std::string()));
    }
}

void DataHqComponent::singleClick(EuTableView& table, int row) {
    if (&table != book_) return;
    // drawFrame paints this row's highlight on the panel behind the table, hence the update of the
    // panel, and rightMenu falls back on it.
    selectIndex = row;
    update();
    if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
}

void DataHqComponent::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from reaching the parent, which still gets the keyboard focus.
    event->accept();
    if (parentWidget()) parentWidget()->setFocus(Qt::MouseFocusReason);
}

}  // namespace etrade
