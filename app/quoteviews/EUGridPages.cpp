// The quote list's requests, answers, sorting, paging and row lookups.
#include "quoteviews/EUGrid.h"

#include "quoteviews/GridColumns.h"
#include "quoteviews/StockArray.h"

#include "quote/EComm.h"
#include "quote/QuoteRequests.h"
#include "quote/RequestCodes.h"

#include <algorithm>
#include <utility>

namespace etrade {

namespace {

StockInfo stockOf(const SinHqInfo& row) {
    StockInfo s;
    s.setcode = row.setcode;
    s.gpcode = row.gpcode;
    s.gpname = row.gpname;
    return s;
}

}  // namespace

bool EUGrid::isWatchList() const { return gridInfo.grid_domain == GridColumns::kWatchListDomain; }

void EUGrid::getTheData(std::int32_t domain, std::int32_t column) {
    // Another page empties until its answer; its rows are kept aside for that answer to
    // reuse. The page shown asked again (a reload, the link retried) keeps its rows: with the
    // server away they would blank and come back at each try.
    const bool samePage = domain < 0 && column < 0 && shown_ && shown_->info == gridInfo && !gridArray.empty();
    if (!samePage) {
        if (!gridArray.empty()) gridArray.swap(spareRows_);
        gridArray.clear();
        oldFigures_ = false;
    }
    emptyList_ = false;
    reloadTables();
    if (domain >= 0) {
        gridInfo.grid_domain = domain;
        gridInfo.startxh = 0;
        totalNum = 0;
        selectIndex = 0;
    }
    if (column >= 0) {
        gridInfo.coltype = column;
        gridInfo.sorttype = column > 0 ? 1 : 0;
        gridInfo.startxh = 0;
        totalNum = 0;
        selectIndex = 0;
        showRankedColumn();
    }
    if (auto* d = operProcessDelegate()) d->getTheGridType();
    if (const GridDomain* d = GridColumns::domain(gridInfo.grid_domain)) {
        if (d->popUpIndex >= 0 || d->id == GridColumns::kChiNextCdrDomain) {
            if (auto* oper = operProcessDelegate()) oper->getTheTitleName(std::string(d->title));
        }
        if (d->popUpIndex >= 0) sortButton_->setCurrentIndex(d->popUpIndex);
    }
    dealRightMenu();
    sendPageRequest();
}

void EUGrid::refreshTheData() { sendPageRequest(); }

void EUGrid::refreshTheData2() {
    send(QuoteRequests::getMultiCurrStockDataReqEx(gridInfo.grid_domain, gridInfo.coltype, gridInfo.startxh, 1,
                                                   gridInfo.sorttype));
}

void EUGrid::sendPageRequest() {
    if (!isWatchList()) {
        send(QuoteRequests::getMultiCurrStockDataReqEx(gridInfo.grid_domain, gridInfo.coltype, gridInfo.startxh,
                                                       gridInfo.wantnum, gridInfo.sorttype));
        return;
    }
    auto* zoz = operZOZDelegate();
    if (!zoz || zoz->GetZozNum2() <= 0) return;
    const std::string codes = zoz->getCurrStock2(gridInfo.startxh, gridInfo.wantnum);
    if (codes.size() < 7) {
        // Nothing of this page can be asked for: what the page list has on it shows as rows
        // without quotes, and a page past the page list changes nothing.
        if (watchTextAt(0).empty()) return;
        gridArray.clear();
        keepWatchListPlaces();
        if (selectIndex < 0 || static_cast<std::size_t>(selectIndex) >= gridArray.size()) selectIndex = 0;
        takeRowStock(selectIndex);
        reloadTables();
        update();
        return;
    }
    send(QuoteRequests::getCombHQReq(codes, static_cast<std::int16_t>(codes.size() / 7)));
}

void EUGrid::send(const Bytes& body) {
    const QuoteRequests* quotes = quoteRequests();
    if (!quotes || !quotes->g_pEComm() || body.size() > 0xFFFF) return;
    quotes->g_pEComm()->AsyncSendData(body, static_cast<std::uint16_t>(body.size()),
                                      static_cast<std::int16_t>(windindex), kRequestIndex);
}

void EUGrid::keepShownPage() {
    // With the server away the page would stay empty without a word: the rows shown
    // before stay, and so does the page they came from, so paging starts from there again.
    // Rows of another list do not: the list asked for stays in view, empty, rather than
    // another one's last prices standing in for it (the status bar says why).
    if (!gridArray.empty() || spareRows_.empty() || !shown_) return;
    if (shown_->info.grid_domain != gridInfo.grid_domain) {
        checkOnlyDomainButton(gridInfo.grid_domain);
        return;
    }
    gridArray.swap(spareRows_);
    gridInfo = shown_->info;
    totalNum = shown_->totalNum;
    if (selectIndex < 0 || static_cast<std::size_t>(selectIndex) >= gridArray.size()) selectIndex = 0;
    checkOnlyDomainButton(gridInfo.grid_domain);
    reloadTables();
    update();
}

void EUGrid::OnReceiveData(std::int32_t reqid, std::int32_t, const HqResultData& hqResult) {
    if (!hqResult.hasAnswer()) {
        keepShownPage();
        if (!gridArray.empty() && !std::exchange(oldFigures_, true)) {
            reloadTables();
            update();
        }
        return;
    }
    // A hidden grid has left the page; its answers wait for the next time it is shown.
    if (!parentWidget() || isHidden()) return;
    checkOnlyDomainButton(gridInfo.grid_domain);
    // One decoder call per page of rows: the hub's decimals are looked up inside it.
    const QuoteRequests* quotes = quoteRequests();
    const bool extended = reqid == hqfunc::kCombinedQuote || reqid == hqfunc::kMarketList;
    // decoded with the hub's decimals
    const bool older =
        reqid == hqfunc::kCombinedQuoteShort || reqid == hqfunc::kMarketListOld || reqid == hqfunc::kMaskedQuote;
    if (!extended && !(older && quotes)) return;
    // The page shown answered again (a refresh, the link back) may come in another order: the
    // selection stays with its stock, not with its row.
    const std::optional<StockInfo> followed = selectionToFollow();
    const std::optional<LeftPlace> place = rowExists() ? std::optional(placeOf(selectIndex)) : leftPlace_;
    // Each answer is decoded over the rows the grid already holds, so a refreshed page
    // reuses their texts and book lists; every decoder leaves exactly the answer's rows.
    if (gridArray.empty()) gridArray.swap(spareRows_);
    switch (reqid) {
    case hqfunc::kCombinedQuoteShort: quotes->getCombHQAns(gridArray, hqResult); break;
    case hqfunc::kMarketListOld: quotes->getMultiCurrStockDataAsn(gridArray, totalNum, hqResult); break;
    case hqfunc::kMaskedQuote:
        gridArray.clear();  // this decoder appends
        quotes->getCombHQMaskAns(gridArray, hqResult);
        break;
    default: QuoteRequests::getCombHQAnsNew(gridArray, totalNum, hqResult); break;
    }
    oldFigures_ = false;
    if (isWatchList()) keepWatchListPlaces();
    if (followed) {
        // Off the page now: no row is selected rather than another stock in its place.
        selectIndex = rowOf(followed->gpcode, followed->setcode).value_or(-1);
        if (selectIndex >= 0)
            takeRowStock(selectIndex);
        else
            leftPlace_ = place;
        if (!gridArray.empty()) shown_ = Shown{gridInfo, totalNum};
    } else if (!gridArray.empty()) {
        if (selectIndex < 0 || static_cast<std::size_t>(selectIndex) >= gridArray.size()) selectIndex = 0;
        takeRowStock(selectIndex);
        shown_ = Shown{gridInfo, totalNum};
    } else {
        selectIndex = -1;
    }
    // A first page without rows: the list holds nothing (a later page past its end does not say so).
    emptyList_ = gridArray.empty() && gridInfo.startxh == 0 && !isWatchList();
    reloadTables();
    update();
}

// A server leaves out the codes it does not know. Without their places the rows below would
// move up under the wrong positions, and the pages after the known codes would come up
// wholly blank: each such code keeps its row, which shows the code as unknown.
void EUGrid::keepWatchListPlaces() {
    if (!operZOZDelegate()) return;
    // Every entry of the page list on this page has its row, those that were never asked
    // for because they do not parse as well.
    std::vector<SinHqInfo> placed;
    for (int row = 0; row < gridInfo.wantnum; ++row) {
        const std::string text = watchTextAt(row);
        if (text.empty()) break;
        const auto entry = StockArray::parseEntry(text);
        const auto it =
            !entry ? gridArray.end() : std::find_if(gridArray.begin(), gridArray.end(), [&](const SinHqInfo& r) {
                return r.setcode == entry->market && r.gpcode == entry->code;
            });
        placed.push_back(it != gridArray.end() ? std::move(*it) : SinHqInfo{});
    }
    gridArray.swap(placed);
}

std::optional<StockInfo> EUGrid::selectionToFollow() const {
    if (!shown_ || !(shown_->info == gridInfo)) return std::nullopt;
    if (const SinHqInfo* row = selectedRow()) {
        // A watch-list row without a quote has no stock to follow: it keeps its place.
        if (row->gpcode.empty()) return std::nullopt;
        return stockOf(*row);
    }
    // A selection dropped before still belongs to the stock it was on.
    if (selectIndex < 0 && !gpcode.empty()) {
        StockInfo dropped;
        dropped.setcode = setcode;
        dropped.gpcode = gpcode;
        return dropped;
    }
    return std::nullopt;
}

std::optional<std::int32_t> EUGrid::rowOf(const std::string& code, std::int32_t market) const {
    const auto it = std::find_if(gridArray.begin(), gridArray.end(),
                                 [&](const SinHqInfo& r) { return r.gpcode == code && r.setcode == market; });
    if (it == gridArray.end()) return std::nullopt;
    return static_cast<std::int32_t>(it - gridArray.begin());
}

EUGrid::LeftPlace EUGrid::placeOf(std::int32_t row) const {
    LeftPlace place;
    place.row = row;
    const auto at = [&](std::int32_t r) -> std::optional<StockInfo> {
        if (r < 0 || static_cast<std::size_t>(r) >= gridArray.size() || gridArray[std::size_t(r)].gpcode.empty())
            return std::nullopt;
        return stockOf(gridArray[static_cast<std::size_t>(r)]);
    };
    place.above = at(row - 1);
    place.below = at(row + 1);
    return place;
}

std::int32_t EUGrid::rowAfterLeftPlace(bool down) const {
    const auto rows = static_cast<std::int32_t>(gridArray.size());
    // The stock that was next to it, where it stands now; else the row the stock stood on,
    // which the one below it moved up into (Down), or the row above it (Up).
    const std::optional<StockInfo>& next = down ? leftPlace_->below : leftPlace_->above;
    if (next) {
        if (const auto row = rowOf(next->gpcode, next->setcode)) return *row;
    }
    return std::clamp(down ? leftPlace_->row : leftPlace_->row - 1, 0, std::max(rows - 1, 0));
}

void EUGrid::takeRowStock(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= gridArray.size()) return;
    leftPlace_.reset();
    gpcode = gridArray[static_cast<std::size_t>(row)].gpcode;
    setcode = gridArray[static_cast<std::size_t>(row)].setcode;
}

// ---- Sorting ----

void EUGrid::tableColumnClicked(int column) {
    if (isWatchList() || column < 0 || column >= GridColumns::kColumnCount) return;
    const std::int32_t type = GridColumns::column(column).sortType;
    if (type != GridColumns::kKeepSort) {
        if (type != gridInfo.coltype) {
            gridInfo.sorttype = 0;
            gridInfo.startxh = 0;
        }
        gridInfo.coltype = type;
    }
    gridInfo.sorttype = gridInfo.sorttype == 1 ? 2 : 1;
    dealTheColSort(column);
    getTheData(-1, -1);
}

void EUGrid::dealTheColSort(int column) {
    auto headerOf = [this](int c) {
        return std::pair{c < GridColumns::kFixedColumns ? fixTableView_->header() : tableView_->header(),
                         c < GridColumns::kFixedColumns ? c : c - GridColumns::kFixedColumns};
    };
    if (lastColumn_ >= 0) {
        auto [header, section] = headerOf(lastColumn_);
        header->setIndicatorImage(section, QImage());
    }
    lastColumn_ = column;
    if (column < 0) return;
    auto [header, section] = headerOf(column);
    QImage mark;
    if (gridInfo.sorttype == 1 || gridInfo.sorttype == 2) mark = sortMark(gridInfo.sorttype == 1);
    header->setIndicatorImage(section, mark);
}

void EUGrid::showRankedColumn() {
    // A ranking chosen from the menu shows the figure it ranks by: the first column the
    // order is of, marked, and scrolled into view when it lies beyond the window.
    int ranked = -1;
    if (gridInfo.sorttype == 1 || gridInfo.sorttype == 2) {
        for (int c = 0; c < GridColumns::kColumnCount && ranked < 0; ++c)
            if (GridColumns::column(c).sortType == gridInfo.coltype) ranked = c;
    }
    dealTheColSort(ranked);
    if (ranked >= GridColumns::kFixedColumns) tableView_->showColumnWhole(ranked - GridColumns::kFixedColumns);
}

// ---- Paging ----

void EUGrid::showNextPage() {
    if (isWatchList()) {
        auto* zoz = operZOZDelegate();
        if (!zoz) return;
        const std::int32_t count = zoz->GetZozNum();
        gridInfo.startxh += gridInfo.wantnum;
        if (gridInfo.startxh >= count) gridInfo.startxh = 0;
        if (selectIndex + gridInfo.startxh >= count) selectIndex = 0;
        zoz->refreshZozData();
        return;
    }
    if (gridInfo.startxh + gridInfo.wantnum < totalNum)
        gridInfo.startxh += gridInfo.wantnum;
    else
        gridInfo.startxh = 0;
    getTheData(-1, -1);
}

void EUGrid::showPrePage() {
    const std::int32_t want = gridInfo.wantnum;
    if (gridInfo.startxh - want >= 0) {
        gridInfo.startxh -= want;
    } else if (gridInfo.startxh != 0) {
        gridInfo.startxh = 0;
    } else if (isWatchList() || totalNum <= want) {
        return;  // the first page already
    } else {
        gridInfo.startxh = totalNum - totalNum % want;
        if (gridInfo.startxh == totalNum) gridInfo.startxh -= want;
    }
    if (isWatchList()) {
        if (auto* zoz = operZOZDelegate()) zoz->refreshZozData();
        return;
    }
    getTheData(-1, -1);
}

void EUGrid::showFirstPage() {
    selectIndex = 0;
    if (gridInfo.startxh == 0) {
        takeRowStock(selectIndex);
        update();
        return;
    }
    gridInfo.startxh = 0;
    if (isWatchList()) {
        if (auto* zoz = operZOZDelegate()) zoz->refreshZozData();
        return;
    }
    getTheData(-1, -1);
}

void EUGrid::OnMouseWheel(bool previous) {
    if (previous)
        showPrePage();
    else
        showNextPage();
}

// ---- Lookups ----

bool EUGrid::isInGridArray(const std::string& code, std::int32_t market) const {
    return std::any_of(gridArray.begin(), gridArray.end(),
                       [&](const SinHqInfo& r) { return r.gpcode == code && r.setcode == market; });
}

std::optional<StockInfo> EUGrid::nextInGridArray(const std::string& code, std::int32_t market) {
    const auto it = std::find_if(gridArray.begin(), gridArray.end(),
                                 [&](const SinHqInfo& r) { return r.gpcode == code && r.setcode == market; });
    if (it == gridArray.end()) return std::nullopt;
    return stockOf(std::next(it) == gridArray.end() ? gridArray.front() : *std::next(it));
}

std::optional<StockInfo> EUGrid::preInGridArray(const std::string& code, std::int32_t market) {
    const auto it = std::find_if(gridArray.begin(), gridArray.end(),
                                 [&](const SinHqInfo& r) { return r.gpcode == code && r.setcode == market; });
    if (it == gridArray.end()) return std::nullopt;
    return stockOf(it == gridArray.begin() ? gridArray.back() : *std::prev(it));
}

}  // namespace etrade
