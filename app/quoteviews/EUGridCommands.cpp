// The quote list's keys, clicks, context menu, domain controls, watch-list commands and
// column moves.
#include "quoteviews/EUGrid.h"

#include "quoteviews/GridCellFormat.h"
#include "quoteviews/GridColumns.h"
#include "quoteviews/WatchListNotice.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "records/GridCellInfo.h"
#include "records/gridCellInfoForCache.h"
#include "records/localCache.h"
#include "ui/Alert.h"
#include "ui/KeyCodes.h"
#include "ui/MainThread.h"
#include "uikit/PageTypes.h"
#include "uikit/UiText.h"

#include <QAction>
#include <QHeaderView>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace etrade {

// ---- Domain controls and context menu ----

void EUGrid::clearAllButton() {
    for (auto& [id, button] : buttons_) button->setChecked(false);
}

void EUGrid::checkOnlyDomainButton(std::int32_t domain) {
    // Setting a button's state costs Qt a search of its siblings even when nothing changes;
    // with each answer only the buttons that differ are set.
    for (auto& [id, button] : buttons_)
        if (button->isChecked() != (id == domain)) button->setChecked(id == domain);
}

// Qt has already toggled the clicked button, so a click on the one that was on has just switched
// it off; checkOnlyDomainButton puts it back. The list itself is changed through the delegate, and
// without one only the buttons change.
void EUGrid::domainMenu(std::int32_t tag) {
    checkOnlyDomainButton(tag);
    if (auto* d = operProcessDelegate())
        d->getHQProcess("", 1, pagetype::kQuoteList, tag, tag == GridColumns::kWatchListDomain ? 0 : -1);
}

void EUGrid::dealRightMenu() {
    if (!menu_) menu_ = new QMenu(QString(), this);
    // Clearing deletes the menu's own actions together with their connections, so the menu can be
    // rebuilt any number of times without a command firing twice. It has to be rebuilt when the
    // pane changes between the watch list and a market list, as the commands differ.
    menu_->clear();
    auto item = [this](const QString& text, int tag) {
        QAction* action = menu_->addAction(text);
        connect(action, &QAction::triggered, this, [this, tag] { rightMenu(tag); });
    };
    // The text after the tab is only shown in the menu's shortcut column and binds no key;
    // dealKeyBoardEvent handles the keys. The tags must match the cases in rightMenu.
    item(QStringLiteral("打开\tF5"), 1);
    item(QStringLiteral("基本资料\tF10"), 2);
    menu_->addSeparator();
    item(QStringLiteral("上一页\tCtrl+["), 3);
    item(QStringLiteral("下一页\tCtrl+]"), 4);
    menu_->addSeparator();
    if (isWatchList()) {
        item(QStringLiteral("上移\tAlt+↑"), 7);
        item(QStringLiteral("下移\tAlt+↓"), 8);
        item(QStringLiteral("删除自选\tDel"), 6);
    } else {
        item(QStringLiteral("加入自选\tCtrl+Z"), 5);
    }
    tableView_->setRightMenu(menu_);
    fixTableView_->setRightMenu(menu_);
}

// ---- Rows ----

bool EUGrid::rowExists() const {
    return !gridArray.empty() && selectIndex >= 0 && static_cast<std::size_t>(selectIndex) < gridArray.size();
}

// The pointer leads into gridArray and is good only until the array changes, so callers copy what
// they need later.
const SinHqInfo* EUGrid::selectedRow() const {
    return rowExists() ? &gridArray[static_cast<std::size_t>(selectIndex)] : nullptr;
}

void EUGrid::openRow(int row, std::int32_t typeID) {
    // The range is checked here as well because doubleClick passes its row straight through.
    if (row < 0 || static_cast<std::size_t>(row) >= gridArray.size()) return;
    const SinHqInfo& r = gridArray[static_cast<std::size_t>(row)];
    if (auto* d = operProcessDelegate()) d->getHQProcess(r.gpcode, r.setcode, typeID, -1, -1);
}

QWidget* EUGrid::alertParent() { return window(); }

// ---- Keys ----

void EUGrid::dealKeyBoardEvent(QKeyEvent* event) {
    using namespace platform::ui;
    // The switch below works on the key codes KeyCodes translates to, not on Qt's own key values.
    const int code = KeyCodes::fromQt(*event);
    const std::uint64_t modifiers = KeyCodes::modifiersFromQt(*event);
    const bool command = (modifiers & KeyModifier::kCommand) != 0;
    const int rows = static_cast<int>(gridArray.size());
    // Handled before the switch and returned from in any list, so that Alt with an arrow never
    // falls through to the plain arrow and moves the selection.
    if ((modifiers & KeyModifier::kOption) != 0 && (code == KeyCode::kUpArrow || code == KeyCode::kDownArrow)) {
        if (isWatchList()) moveZixuan(code == KeyCode::kUpArrow);
        return;
    }
    switch (code) {
    case 6: addZixuan(); break;
    case 30:
    case KeyCode::kPageDown: showNextPage(); break;
    case 33:
    case KeyCode::kPageUp: showPrePage(); break;
    case KeyCode::kHome: showFirstPage(); break;
    case KeyCode::kReturn:
    case KeyCode::kKeypadEnter:
    case 96:
        if (rowExists()) openRow(selectIndex, pagetype::kStockPage);
        break;
    case KeyCode::kDelete:
    case KeyCode::kForwardDelete:
        // Outside the watch list the delete keys do nothing, since a market list has no entries to
        // remove.
        if (isWatchList()) delZixuan();
        break;
    case 109:
        if (rowExists()) openRow(selectIndex, pagetype::kCompanyData);
        break;
    case KeyCode::kDownArrow:
        if (rows == 0) break;
        if (command) {
            showNextPage();
            break;
        }
        // A negative index with leftPlace_ set means an answer sorted the chosen stock off the
        // page; the step then goes on from where it stood. Without leftPlace_ the increment turns
        // -1 into row 0.
        if (selectIndex < 0 && leftPlace_) {
            selectIndex = rowAfterLeftPlace(true);
        } else {
            ++selectIndex;
            // The watch list can hold more rows than it shows, so it also wraps at the page size:
            // with 20 rows and a wantnum of 16, Down from row 15 goes to row 0. The next line
            // wraps at the end of a shorter array.
            if (isWatchList() && selectIndex >= gridInfo.wantnum) selectIndex = 0;
            if (selectIndex > rows - 1) selectIndex = 0;
        }
        takeRowStock(selectIndex);
        update();
        break;
    case KeyCode::kLeftArrow: tableView_->scrollColumns(-1); break;
    case KeyCode::kRightArrow: tableView_->scrollColumns(1); break;
    case KeyCode::kUpArrow:
        if (rows == 0) break;
        if (command) {
            showPrePage();
            break;
        }
        if (selectIndex < 0 && leftPlace_) {
            selectIndex = rowAfterLeftPlace(false);
        } else {
            --selectIndex;
            // The mirror of Down: from row 0 the watch list goes to the last row shown, min(16,
            // 20) - 1 = 15, and a market list to the last row held.
            if (selectIndex < 0) selectIndex = isWatchList() ? std::min(gridInfo.wantnum, rows) - 1 : rows - 1;
        }
        takeRowStock(selectIndex);
        update();
        break;
    default: break;
    }
}

// ---- Clicks ----

void EUGrid::singleClick(EuTableView&, int row) {
    if (row < 0) return;
    if (isWatchList() && static_cast<std::size_t>(row) >= gridArray.size()) return;
    selectIndex = row;
    update();
    takeRowStock(row);
}

void EUGrid::doubleClick(EuTableView&, int row) { openRow(row, pagetype::kStockPage); }

// The menu is shared by both tables and does not tell which one it opened over, so the main table
// is asked first and the fixed one next. If neither has a clicked row, no command runs, not even
// paging.
void EUGrid::rightMenu(int tag) {
    int row = tableView_->clickedRow();
    if (row < 0) row = fixTableView_->clickedRow();
    if (row < 0) return;
    selectIndex = row;
    update();
    switch (tag) {
    case 1:
        if (rowExists()) openRow(selectIndex, pagetype::kStockPage);
        break;
    case 2:
        // The company data of the stock that was current before the right-click.
        if (auto* d = operProcessDelegate()) d->getHQProcess(gpcode, setcode, pagetype::kCompanyData, -1, -1);
        break;
    case 3: showPrePage(); break;
    case 4: showNextPage(); break;
    case 5: addZixuan(); break;
    case 6: delZixuan(); break;
    case 7: moveZixuan(true); break;
    case 8: moveZixuan(false); break;
    default: break;
    }
}

// ---- Watch list ----

void EUGrid::addZixuan() {
    const SinHqInfo* row = selectedRow();
    auto* zoz = operZOZDelegate();
    if (!row || !zoz) return;
    const std::string name = row->gpname;
    const std::string code = row->gpcode;
    const ZozAdd added = zoz->addStock(code, row->setcode);
    WatchListNotice::show(added, name, code, alertParent());
    // The colour of the name cell depends on whether the stock is in the watch list, so the tables
    // are redrawn unless the store refused it.
    if (added != ZozAdd::Refused) reloadTables();
}

void EUGrid::delZixuan() {
    const SinHqInfo* row = selectedRow();
    if (!row) return;
    QString question;
    // A row without a quote carries no code or name to ask about, so the question uses the
    // watch-list entry's code.
    if (!GridCellFormat::carriesQuote(row->gpcode)) {
        question = QStringLiteral("是否删除自选股%1").arg(uitext::fromUtf8(unquotedCodeAt(selectIndex)));
    } else {
        question =
            QStringLiteral("是否删除自选股%1(%2)").arg(uitext::fromUtf8(row->gpname), uitext::fromUtf8(row->gpcode));
    }
    const auto answer = platform::ui::Alert::show(question, true, alertParent());
    // Only the answer is handed on. handleResult looks up the selected row again, so no pointer
    // into gridArray is kept while the box is open.
    handleResult(answer == platform::ui::AlertAnswer::Ok);
}

void EUGrid::handleResult(bool confirmed) {
    const SinHqInfo* row = selectedRow();
    auto* zoz = operZOZDelegate();
    if (!confirmed || !row || !zoz) return;
    QString message;
    bool removed = false;
    if (!GridCellFormat::carriesQuote(row->gpcode)) {
        // The entry is parsed with the store's own rule, so "5#00700" is market 5, code 00700.
        const auto entry = watchEntryAt(selectIndex);
        // Read before the entry is deleted, because the lookup goes by position and the entries
        // after it move up once it is gone.
        const std::string code = unquotedCodeAt(selectIndex);
        // An entry that does not parse goes as it is stored.
        removed = entry ? zoz->deleteStock(entry->second, entry->first) : !code.empty() && zoz->deleteEntry(code);
        message = (removed ? QStringLiteral("自选股%1已成功删除") : QStringLiteral("自选股%1删除失败"))
                      .arg(uitext::fromUtf8(code));
    } else {
        const std::string name = row->gpname;
        const std::string code = row->gpcode;
        removed = zoz->deleteStock(code, row->setcode);
        message = (removed ? QStringLiteral("自选股%1(%2)已成功删除") : QStringLiteral("自选股%1(%2)删除失败"))
                      .arg(uitext::fromUtf8(name), uitext::fromUtf8(code));
    }
    // When the store keeps the entry, the row stays on the page too and nothing is asked for
    // again. Past this point row must not be used, as the erase below invalidates it; the message
    // is already complete.
    if (!removed) {
        platform::ui::Alert::show(message, false, alertParent());
        return;
    }
    // The row leaves the list before the box tells of it, and the page is asked for again
    // without emptying it, for the code that moves up into it.
    gridArray.erase(gridArray.begin() + selectIndex);
    // After the last of ten rows goes, index 9 becomes 8. After the only row goes it becomes 0 on
    // an empty array, which rowExists still rejects. The size is cast before 1 is taken off, so
    // that zero gives -1 and not a huge unsigned number.
    if (static_cast<std::size_t>(selectIndex) >= gridArray.size())
        selectIndex = std::max<std::int32_t>(0, static_cast<std::int32_t>(gridArray.size()) - 1);
    takeRowStock(selectIndex);
    reloadTables();
    update();
    refreshTheData();
    platform::ui::Alert::inform(message, alertParent());
}

void EUGrid::moveZixuan(bool up) {
    auto* zoz = operZOZDelegate();
    // Only an entry of the page list can be moved: watchTextAt gives nothing for one from the
    // extension list, and the method then ends without touching the store.
    const std::string entry = rowExists() ? watchTextAt(selectIndex) : std::string();
    if (!zoz || entry.empty() || !zoz->moveEntry(entry, up)) return;
    // The new place is counted in the whole list. With startxh 32 and row 3, Down gives 36, which
    // is row 4 of the same page.
    const std::int32_t to = gridInfo.startxh + selectIndex + (up ? -1 : 1);
    if (to >= gridInfo.startxh && to < gridInfo.startxh + static_cast<std::int32_t>(gridArray.size())) {
        // Both rows are on the page: they change places at once, and the refresh that follows
        // keeps the choice on the stock moved.
        std::swap(gridArray[static_cast<std::size_t>(selectIndex)],
                  gridArray[static_cast<std::size_t>(to - gridInfo.startxh)]);
        selectIndex = to - gridInfo.startxh;
        takeRowStock(selectIndex);
        reloadTables();
        update();
    } else {
        // Past the page's edge: the page it moved onto is shown, with it chosen.
        gridInfo.startxh = std::max(0, gridInfo.startxh + (up ? -gridInfo.wantnum : gridInfo.wantnum));
        // With startxh 32 and 16 rows a page, Up from row 0 aims at place 31: startxh becomes 16
        // and the row 15. With startxh 5 it aims at place 4, startxh stops at 0 and the row is 4.
        // The subtraction must therefore use the new startxh.
        selectIndex = to - gridInfo.startxh;
    }
    zoz->refreshZozData();
}

// ---- Column moves ----

bool EUGrid::tableViewShouldReorderColumn(int column, int newColumn) {
    // The origin is taken only at the first call of a move, while the target follows each call, so
    // a move told in several steps still runs from its true start. With three fixed columns, a
    // move from 2 to 5 is recorded as 5 to 8.
    if (!moveFlag) {
        oriColumnIndex = column + GridColumns::kFixedColumns;
        moveFlag = true;
    }
    desColumnIndex = newColumn + GridColumns::kFixedColumns;
    return true;
}

std::vector<int> EUGrid::columnOrder(const std::optional<std::vector<GridCellInfo>>& settings) {
    std::vector<int> order;
    std::vector<bool> placed(GridColumns::kColumnCount, false);
    for (const GridCellInfo& cell : settings ? *settings : std::vector<GridCellInfo>{}) {
        const int column = cell.cellID;
        // Drops the fixed columns, which the saved settings also list, unknown ids and repeats.
        // The range tests stand first because placed is indexed with the id. With three fixed
        // columns, saved ids 7, 5, 7, 1 give 7, 5, and the loop below adds 3, 4, 6, 8 and so on.
        if (column < GridColumns::kFixedColumns || column >= GridColumns::kColumnCount || placed[column]) continue;
        placed[column] = true;
        order.push_back(column);
    }
    for (int column = GridColumns::kFixedColumns; column < GridColumns::kColumnCount; ++column)
        if (!placed[column]) order.push_back(column);
    return order;
}

void EUGrid::arrangeColumns() {
    HubState* state = hubState();
    ClientInfo* client = state ? state->clientinfos.get() : nullptr;
    // Without settings the header simply keeps the catalogue order.
    if (!client || !client->gridCellCache) return;
    QHeaderView* header = tableView_->header();
    const std::vector<int> order = columnOrder(client->gridCellCache->gridCellInfoArray);
    for (std::size_t at = 0; at < order.size(); ++at) {
        // The position is read afresh each time because earlier moves shift the sections. Places
        // are filled from the left, so a later move comes from further right and leaves the
        // finished ones alone. For columns 7 and 5, section 4 goes to place 0; section 2 then
        // stands at 3 and goes to 1.
        const int visual = header->visualIndex(order[at] - GridColumns::kFixedColumns);
        if (visual != static_cast<int>(at)) header->moveSection(visual, static_cast<int>(at));
    }
}

void EUGrid::tableViewColumnDidMove() {
    // Cleared before any early return; otherwise the next drag would keep this one's origin.
    moveFlag = false;
    HubState* state = hubState();
    ClientInfo* client = state ? state->clientinfos.get() : nullptr;
    if (!client || !client->gridCellCache) return;
    // The settings are written whole, in the order on screen before this move, so that
    // positions in them are positions on screen; each entry describes its catalogue column.
    std::vector<int> order(GridColumns::kFixedColumns);
    for (int column = 0; column < GridColumns::kFixedColumns; ++column) order[column] = column;
    // The fixed columns fill the first places, so the recorded indexes, which count them in, point
    // straight into order.
    for (int column : columnOrder(client->gridCellCache->gridCellInfoArray)) order.push_back(column);
    // Rejects the fixed places as well as the initial -1, so the iterators below stay within
    // order.
    const auto valid = [&](std::int32_t at) {
        return at >= GridColumns::kFixedColumns && static_cast<std::size_t>(at) < order.size();
    };
    if (!valid(oriColumnIndex) || !valid(desColumnIndex) || oriColumnIndex == desColumnIndex) return;
    // For places 3 to 5 holding 3, 4, 5, a move from 3 to 5 gives 4, 5, 3, and one from 5 to 3
    // gives 5, 3, 4.
    const auto from = order.begin() + oriColumnIndex;
    const auto to = order.begin() + desColumnIndex;
    // One entry moves; the ones between shift by one towards where it came from.
    if (from < to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    std::vector<GridCellInfo> columns;
    columns.reserve(order.size());
    for (int column : order) {
        const GridColumn& c = GridColumns::column(column);
        GridCellInfo cell;
        cell.cellID = column;
        cell.cellName = std::string(c.title);
        // The catalogue's width is saved rather than the one on screen, so a column widened by
        // fitRankedColumn does not keep that width in the settings.
        cell.cellWidth = c.width;
        cell.cellSortID = c.sortType;
        cell.cellShowFlag = true;
        cell.cellFixFlag = column < GridColumns::kFixedColumns;
        columns.push_back(std::move(cell));
    }
    // The order in memory changes before the save is tried, so it holds for this run even if the
    // save fails.
    client->gridCellCache->gridCellInfoArray = std::move(columns);
    if (!client->caches || client->caches->SaveGridCellInfo(client->gridCellCache.get())) return;
    // Told as the watch list's failure is; after the header has finished with its drag.
    platform::ui::MainThread::post(this, [this] {
        platform::ui::Alert::show(QStringLiteral("列的顺序保存失败，本次修改在退出后将丢失"), false, alertParent());
    });
}

}  // namespace etrade
