#pragma once
// The quote panel of the single-stock page: a title strip with code and name, the ten-level
// order book of a stock (or fourteen statistics rows of an index) and a field band of prices,
// volumes and finance figures at the bottom, with note rows for STAR-market, ChiNext and
// exchange-fund securities. The tables are transparent over the panel, which draws the frame
// lines, the chosen book row, the title and the band itself (bottom-up coordinates).

#include "quoteviews/MouseDelegate.h"
#include "quoteviews/StockPageCharts.h"

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QString>
#include <optional>

namespace platform::ui {
class Canvas;
}

namespace etrade {

class EuTableView;

class DataHqComponent final : public HqPanel, public MouseDelegate {
    Q_OBJECT
public:
    static constexpr int kBookTag = 100;
    static constexpr int kIndexTag = 101;
    enum BookColumn { kName, kPrice, kVol, kBookColumns };
    enum IndexColumn { kZsName, kZsPrice, kIndexColumns };
    enum MenuTag { kFastBuy, kFastSell, kBuy, kSell, kCancel };

    DataHqComponent(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);
    ~DataHqComponent() override;

    void setFrame(const QRectF& frame, double parentHeight) override;
    void setTitleArray(std::vector<std::string> titles) override;
    void setZsTitleArray(std::vector<std::string> titles) override;
    void setShowFlag(bool on) override { showFlag = on; }
    void setOpenedStock(const std::string& code, std::int32_t market, const std::string& name) override;
    void reloadData() override;
    void showBase(const SinHqInfo& info) override;
    void ResetInfo(const SinHqInfo& info) override;
    void ResetInfo2(const SinHqInfo& info) override;
    const std::optional<SinHqInfo>& currInfo() const override { return currInfo_; }

    void showTable();

    // Row height f and band rows k of the current breed.
    static double rowHeight();
    int bandRows() const;

    // Where the shown table sits, bottom-up: on the band (k rows of a stock, the one count row of
    // an index), rows `pitch` apart (f plus the row spacing), under the title strip. The strip
    // gives up height, 40 at most, so that every row of the table shows below it; only a panel
    // too short for a readable title as well squeezes the rows, never below their text's height.
    // A panel too short even then shows the `shown` lowest rows whole and leaves the top ones out.
    struct TableLayout {
        double band = 0;
        double pitch = 0;
        double title = 0;
        int shown = 0;
    };
    TableLayout tableLayout() const;
    static constexpr double kTitleStrip = 40;
    static constexpr double kMinTitleStrip = 24;
    // The band's width, fixed whatever the panel's width.
    static double bandWidth();

    bool showFlag = false;
    std::int32_t selectIndex = -1;
    std::string m_strgglb;
    QRectF viewRect;
    std::vector<std::string> titleArray;
    std::vector<std::string> zsTitleArray;

    int numberOfRows(int tag) const;
    QString bookText(int row, int column) const;
    std::optional<QColor> bookColour(int row, int column) const;
    QString indexText(int row, int column) const;
    std::optional<QColor> indexColour(int row, int column) const;
    // The price of a book row's level (0 when it is missing).
    float levelPrice(int row) const;
    // "%.2f" for two decimals, "%.3f" otherwise.
    QString priceText(double value) const;

    QColor GetHqColor(double value) const;
    static QColor GetHqColor2(double value);

    // The title with its markers, and its colour.
    QString titleText() const;
    QColor titleColour() const;
    // The size (20 down to 9 for the title, 13 down to 9 otherwise, else 8) at which `text`
    // is narrower than `limit`.
    static double fittedSize(const QString& text, double limit, double largest = 13);
    // The font of the book's (14) or the index list's (13) cells.
    static QFont cellFont(bool book);

    void rightMenu(int tag);
    QMenu* hqMenu() const { return hqMenu_; }
    EuTableView* myTableView() const { return book_; }
    EuTableView* myTableViewforZS() const { return index_; }

    // MouseDelegate
    void OnMouseWheel(bool up) override {
        if (wheelTurned) wheelTurned(up);
    }
    void singleClick(EuTableView& table, int row) override;
    void doubleClick(EuTableView&, int) override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Model;
    void buildMenu();
    void takeSnapshot(const SinHqInfo& info);
    void layoutTables();
    struct Level {
        const std::string* price = nullptr;
        const std::string* vol = nullptr;
    };
    Level levelOf(int row) const;
    QString indexRowValue(int row) const;
    // Widens the book's price column to the widest price it shows.
    void fitBookPrices();

    void drawFrame(platform::ui::Canvas& canvas) const;
    void drawTitle(platform::ui::Canvas& canvas) const;
    void drawIndexBand(platform::ui::Canvas& canvas) const;
    void drawFields(platform::ui::Canvas& canvas) const;
    void drawNotes(platform::ui::Canvas& canvas) const;

    std::optional<SinHqInfo> currInfo_;
    std::string openedCode_;
    std::int32_t openedMarket_ = -1;
    std::string openedName_;
    EuTableView* book_ = nullptr;
    EuTableView* index_ = nullptr;
    Model* bookModel_ = nullptr;
    Model* indexModel_ = nullptr;
    QMenu* hqMenu_ = nullptr;
    int bookPriceWidth_ = 0;  // the price column's own width
};

}  // namespace etrade
