#pragma once
// The single-stock page (pages 6001, 6002): one stock at a time, with the intraday or the
// K-line chart on the left and the quote panel above the tick list on the right.
//
// Opening a stock sends the one-stock quote (4651, request index 10); its answer sends the
// full combined request (4617, p × 100 + 1, p the K-line period), whose answer feeds the
// components and asks for the information titles (4630, p × 100 + 1). A refresh sends 4651
// under 11 and then 4617 under p × 100 + 4; a refresh answer that a component cannot take
// marks the next refresh as a full reload. The K-line chart asks for its bars again
// (p × 100 + 2) and for older bars (p × 100 + 3) through DataFXTDelegate. Answers with
// resultStat 0 or less are dropped. Everything runs on the main thread; the combined
// requests leave on a later turn of the loop, after the quote answer's handling.

#include "quoteviews/DataTickComponent.h"
#include "quoteviews/DataZstComponent.h"
#include "quoteviews/ServerClock.h"
#include "quoteviews/StockPageCharts.h"

#include "foundation/Clock.h"
#include "quote/CombDataCodec.h"
#include "records/SinHqInfo.h"
#include "shell/MainViewPanes.h"

#include <QMenu>
#include <QScrollBar>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace etrade {

class EUZst : public StockPagePane, public DataFXTDelegate {
    Q_OBJECT
public:
    static constexpr std::int32_t kOpenIndex = 10;
    static constexpr std::int32_t kRefreshIndex = 11;
    static constexpr float kRightColumn = 240;
    static constexpr float kDefaultHqHeight = 418;

    // The makers of the K-line chart and the quote panel, both required. The chart builds on
    // this library (app/kline/chart), so the program and the tests hand them in
    // (stockPageComponents()).
    struct Components {
        std::function<FxtChart*(const QRectF& frame, EGetData* data, QWidget* parent)> fxt;
        std::function<HqPanel*(const QRectF& frame, EGetData* data, QWidget* parent)> hq;
    };

    // `frame` is the page's geometry in its parent (top-down, as the main view gives it).
    EUZst(EGetData* theData, const QRectF& frame, QWidget* parent, const Components& components);
    ~EUZst() override;

    std::int32_t showFlag_ = 1;
    bool financeShowFlag = false;
    bool reloadFlag = false;
    std::string gpname;
    QRectF viewRect;
    std::optional<SinHqInfo> currInfo;
    float m_fhqHeight = kDefaultHqHeight;

    DataZstComponent* zst() const { return zst_; }
    FxtChart* fxt() const { return fxt_; }
    HqPanel* hq() const { return hq_; }
    DataTickComponent* tick() const { return tick_; }
    // Shown on a page shorter than the quote panel: it scrolls the panel, whose height stays.
    QScrollBar* panelScroll() const { return panelScroll_; }
    QMenu* rightMenuForTest() const { return menu_; }

    // ---- StockPagePane ----
    void wireDelegates(OperProcessDelegate* oper, OperZOZDelegate* zoz) override;
    void getHqData(const std::string& code, std::int32_t market, std::int32_t theReloadFlag) override;
    void setSwitchInfo(std::int32_t which) override;
    void setFxtInfo(std::int32_t period, std::int32_t zbIndex) override;
    std::int32_t showFlag() const override { return showFlag_; }
    void redrawFxt() override;
    void getRefreshData() override;
    void setReloadFlag(bool on) override { reloadFlag = on; }
    bool tradesAfterHours() const override;
    void clearScreenInInit() override;

    // ---- Composition, layout and switching ----
    // Lays the components out for a page of that size.
    void setFrame(const QRectF& frame);
    void ResetFrame();
    void showSwitchInfo(std::int32_t which);
    void rightMenu(int tag);
    void dealKeyBoardEvent(QKeyEvent* event) override;
    void addZixuan();
    static const std::vector<std::string>& industryTitles();

    // ---- Requests and answers ----
    void GetZstFxtHqData();
    void GetZstFxtHqData2();
    void changeFXTPara() override;
    void getMoreFXTData() override;
    using StockPagePane::OnReceiveData;
    void OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) override;

    // The local clock the server time is worked out from.
    void setWallClock(std::shared_ptr<platform::SystemClock> clock) { wallClock_ = std::move(clock); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutComponents(double W, double H);
    // Asks again for the stock's ticks when the list holds other than the number that fits.
    void askForFittingTicks();
    void hideZstCross();
    void hideFxtCross();
    void toggle();
    void backToList();
    void companyData();
    void neighbour(bool next);
    void send(const Bytes& body, std::int32_t reqIndex);
    void sendCombined(std::int32_t flags, std::int32_t r, std::int32_t startxh);
    std::int32_t period() const;
    // The server's time by the local clock, while it is the server's trading day.
    std::optional<ServerClock::Time> tradingNow() const;
    std::string kindOf() const;
    void mergeBook(const CombDataResult& dict);
    void showTicks(const CombDataResult& dict);
    void onQuote(std::int32_t r, const HqResultData& result);
    void onTitles(const HqResultData& result);
    // The trade date of the stock's chart in view, by the quote it was drawn with; 0 when it
    // shows none of the stock or an undated quote.
    std::int32_t shownTradeDate() const;
    void onFull(const CombDataResult& dict);
    void onParameterChange(const CombDataResult& dict);
    void onOlderBars(const CombDataResult& dict);
    // `p`: the chart's period when the refresh was asked.
    void onRefresh(const CombDataResult& dict, std::int32_t p);
    void buildMenu();
    // Shows the after-hours chart of the security in its own window.
    void openAfterHours(const SinHqInfo& info);
    // Hides the after-hours chart (it stops asking): it belongs to the stock it was opened for.
    void closeAfterHours();

    DataZstComponent* zst_ = nullptr;
    FxtChart* fxt_ = nullptr;
    HqPanel* hq_ = nullptr;
    DataTickComponent* tick_ = nullptr;
    QScrollBar* panelScroll_ = nullptr;
    class QorKcbPhZst* afterHours_ = nullptr;
    QMenu* menu_ = nullptr;
    bool ticksAsked_ = false;  // a request for the fitting ticks waits for the next turn
    std::shared_ptr<platform::SystemClock> wallClock_;
    // The quote answer's rows, decoded over the previous answer's.
    std::vector<SinHqInfo> quoteRows_;
};

}  // namespace etrade
