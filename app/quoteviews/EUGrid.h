#pragma once
// The quote list (page 6004): one page of a market list or of the watch list, sorted by the
// server, in a fixed table (序号, 代码, 名称) and a table of the other 21 columns, over a black
// pane that draws the frame and the blue bar of the selected row. The domain pop-up and
// buttons sit along the bottom edge.
//
// The main table's columns can be dragged to other places. The saved column settings hold
// the columns in the order the user sees them (each entry names its catalogue column by
// cellID); the grid opens in that order and saves it at each move, while its models keep
// their own catalogue order. Settings that leave columns out (the configured ones list only a
// few) are completed in catalogue order.
//
// Requests go through the data hub's encoders and the quote connection under the pane's
// window index with request index 1; answers are recognised by function code. The page size
// follows the height and is never below one row. A market list the server answers with no
// rows says so across the page, rather than standing empty without a word.

#include "quoteviews/EuTableView.h"
#include "quoteviews/GridCellSource.h"
#include "quoteviews/MouseDelegate.h"

#include "records/GridCellInfo.h"
#include "records/GridInfo.h"
#include "records/SinHqInfo.h"
#include "shell/MainViewPanes.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <map>
#include <optional>
#include <vector>

namespace etrade {

class GridTableModel;

class EUGrid : public GridPane, public MouseDelegate, public GridCellSource {
    Q_OBJECT
public:
    static constexpr std::int32_t kRequestIndex = 1;
    static constexpr int kFixedWidth = 310;
    static constexpr int kBottomBar = 20;
    static constexpr int kPopUpWidth = 110;

    // `frame` is the pane's geometry in its parent.
    EUGrid(EGetData* theData, const QRectF& frame, QWidget* parent = nullptr);
    ~EUGrid() override;

    GridInfo gridInfo;
    std::vector<SinHqInfo> gridArray;
    std::int32_t selectIndex = 0;
    std::int32_t totalNum = 0;
    QRectF viewRect;
    float m_fheightofrow = 25;

    // ---- Pages (GridPane) ----
    void getTheData(std::int32_t domain, std::int32_t coltype) override;
    std::int32_t grid_domain() const override { return gridInfo.grid_domain; }
    std::int32_t coltype() const override { return gridInfo.coltype; }
    void refreshTheData() override;
    void refreshTheData2() override;
    std::optional<StockInfo> nextInGridArray(const std::string& code, std::int32_t market) override;
    std::optional<StockInfo> preInGridArray(const std::string& code, std::int32_t market) override;
    bool isInGridArray(const std::string& code, std::int32_t market) const;
    // The rows shown are the last answer's and the server did not answer since: their
    // figures are drawn as old until it does (the status bar tells why).
    bool showsOldFigures() const { return oldFigures_; }

    using GridPane::OnReceiveData;
    void OnReceiveData(std::int32_t reqid, std::int32_t funcId, const HqResultData& hqResult) override;

    // Moves and resizes the pane (geometry in its parent); the page size becomes what the
    // new height holds below the header and above the domain bar, and a changed page size
    // asks for the page again. A plain resize by the parent does the same.
    void setFrame(const QRectF& frame);

    // ---- Sorting and paging ----
    // A click on the header of catalogue column `column`.
    void tableColumnClicked(int column);
    // Marks the header of catalogue column `column` with the order (-1: no column).
    void dealTheColSort(int column);
    void showNextPage();
    void showPrePage();
    // The first page with its first row selected (Home).
    void showFirstPage();
    void OnMouseWheel(bool previous) override;

    // ---- Domains, keys, clicks and commands ----
    void domainMenu(std::int32_t tag);
    void clearAllButton();
    void dealRightMenu();
    // Puts the main table's columns in the order of the saved settings.
    void arrangeColumns();
    void dealKeyBoardEvent(QKeyEvent* event) override;
    void singleClick(EuTableView& table, int row) override;
    void doubleClick(EuTableView& table, int row) override;
    void rightMenu(int tag);
    void addZixuan();
    void delZixuan();
    // Moves the chosen watch-list row one place up or down the list (Alt+Up, Alt+Down), the
    // page following it, and keeps it chosen.
    void moveZixuan(bool up);
    void handleResult(bool confirmed);

    // ---- Column moves ----
    // The main table's column `column` goes to `newColumn`: records the move in positions of
    // the saved settings (after the fixed columns) and allows it.
    bool tableViewShouldReorderColumn(int column, int newColumn);
    // Ends a move: the saved settings' entry moves as the column did and is saved.
    void tableViewColumnDidMove();
    // The main table's catalogue columns in the order the settings give them: the settings'
    // own, then the ones they leave out.
    static std::vector<int> columnOrder(const std::optional<std::vector<GridCellInfo>>& settings);
    std::int32_t oriColumnIndex = -1;
    std::int32_t desColumnIndex = -1;
    bool moveFlag = false;

    // ---- Cells (GridCellSource) ----
    int numberOfRows() const override;
    std::string cellText(int row, int column) const override;
    std::optional<QColor> cellColour(int row, int column) const override;

    // The words across an answered market list that holds nothing; empty otherwise.
    QString emptyNote() const;

    // ---- Parts, for tests and pictures ----
    EuTableView* tableView() const { return tableView_; }
    EuTableView* fixTableView() const { return fixTableView_; }
    QComboBox* sortButton() const { return sortButton_; }
    QPushButton* domainButton(std::int32_t domain) const;
    QMenu* rightMenuForTest() const { return menu_; }
    int lastColumn() const { return lastColumn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The frame shows whether the list has the keys (Tab stops here).
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The header's sort mark: pointing up for order 1 (larger first), down for order 2.
    static QImage sortMark(bool up);
    static std::int32_t rowsFor(double height, double reserved, float rowHeight);
    void buildTables();
    void buildDomainControls();
    // The domain's button checked (when the domain has one) and every other one not.
    void checkOnlyDomainButton(std::int32_t domain);
    void layoutChildren(bool moved);
    void applyFrameChange(const QSizeF& size);
    void sendPageRequest();
    void send(const Bytes& body);
    void reloadTables();
    // Widens the money column the list is ranked by to show its figures whole.
    void fitRankedColumn();
    bool rowExists() const;
    bool isWatchList() const;
    // The list is ranked by the figure of this catalogue column.
    bool ranksBy(int column) const;
    const SinHqInfo* selectedRow() const;
    // The stock whose row stays selected through an answer for the page shown: the selected
    // row's, or the one a dropped selection was on; none for another page.
    std::optional<StockInfo> selectionToFollow() const;
    std::optional<std::int32_t> rowOf(const std::string& code, std::int32_t market) const;
    void takeRowStock(int row);
    // Where a selected stock stood when an answer sorted it off the page: the stocks on each
    // side of it and its row. Down and Up move on from there, not from the first row.
    struct LeftPlace {
        std::optional<StockInfo> above, below;
        std::int32_t row = 0;
    };
    std::optional<LeftPlace> leftPlace_;
    LeftPlace placeOf(std::int32_t row) const;
    // The row Down (or Up) selects after the selected stock left the page.
    std::int32_t rowAfterLeftPlace(bool down) const;
    void openRow(int row, std::int32_t typeID);
    // The watch-list entry shown at a row, parsed with the store's rule.
    std::optional<std::pair<std::int32_t, std::string>> watchEntryAt(int row) const;
    // The watch-list entry shown at a row as stored; empty past the page list.
    std::string watchTextAt(int row) const;
    // The code a row without a quote shows: the parsed entry's, else the entry as stored.
    std::string unquotedCodeAt(int row) const;
    std::string breedOf(const SinHqInfo& row) const;
    QWidget* alertParent();

    EuTableView* tableView_ = nullptr;
    EuTableView* fixTableView_ = nullptr;
    GridTableModel* model_ = nullptr;
    GridTableModel* fixModel_ = nullptr;
    QComboBox* sortButton_ = nullptr;
    std::map<std::int32_t, QPushButton*> buttons_;
    QMenu* menu_ = nullptr;
    int lastColumn_ = -1;
    int widenedColumn_ = -1;  // the catalogue column fitRankedColumn widened
    // Rows of an earlier page, kept while the grid waits for the next one.
    std::vector<SinHqInfo> spareRows_;
    // What the rows shown came from; a page of the same list that gets no answer goes back
    // to it, a page of another list stays empty.
    struct Shown {
        GridInfo info;
        std::int32_t totalNum = 0;
    };
    std::optional<Shown> shown_;
    void keepShownPage();
    void showRankedColumn();
    // Puts the watch list's answer rows in the page's order, a row without a quote where the
    // answer has none for a code.
    void keepWatchListPlaces();
    // The server answered the list asked for with no rows at all.
    bool emptyList_ = false;
    bool oldFigures_ = false;
};

}  // namespace etrade
