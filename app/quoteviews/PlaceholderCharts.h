/*
 * Implements the stock page's two chart interfaces with little more than stored values: setters
 * write a field, getters return it, and the calls that bring new data also request a repaint.
 * Operations that need a real chart have empty bodies or fixed answers. The extra getters outside
 * the interfaces let a caller read back what the page has set.
 */
#pragma once
// Stand-ins for the K-line chart and the quote panel of the single-stock page until they are
// built: they keep what the page hands them and draw a black pane with a note (the panel
// also the stock's name, code and price), so the page can be opened, switched and tested.

#include "quoteviews/StockPageCharts.h"

namespace etrade {

// Keeps the page's bars, snapshot and paging state without computing from them. The flags change
// nothing in the drawing, which shows just the number of bars.
class PlaceholderFxtChart final : public FxtChart {
public:
    PlaceholderFxtChart(const QRectF& frame, EGetData* theData, QWidget* parent);

    void setFrame(const QRectF& frame, double parentHeight) override;
    // The pointer is kept without taking ownership.
    void setMyDelegate(DataFXTDelegate* delegate) override { delegate_ = delegate; }
    // Valid from the end of construction for as long as the chart lives, since the chart is its Qt
    // parent.
    CrossView* fxtCross() const override { return cross_; }
    void hideFxtDetail() override {}
    void RefreshNow() override { update(); }
    void setDataFlag(bool on) override { dataFlag_ = on; }
    std::int32_t m_ReadNum() const override { return readNum_; }
    void setM_ReadNum(std::int32_t n) override { readNum_ = n; }
    // A fixed answer, whatever setM_ReadNum() stored.
    std::int32_t m_PerReadNum() const override { return 280; }
    std::int32_t periodIndex() const override { return periodIndex_; }
    std::int32_t fqFlag() const override { return 0; }
    // Just records the number: the bars stay until showAnalyse() replaces them.
    void UpdatePeriod(std::int32_t period) override { periodIndex_ = period; }
    void setZbIndex(std::int32_t index) override { zbIndex_ = index; }
    void setMoreFxtFlag(bool on) override { moreFxtFlag_ = on; }
    std::int32_t theOffset() const override { return offset_; }
    void setTheOffset(std::int32_t offset) override { offset_ = offset; }
    void setIsAllData(bool on) override { isAllData_ = on; }
    // Replaces the held bars, whereas updateKLine() adds to them.
    void showAnalyse(const std::vector<Analyse_Unit>& bars, const SinHqInfo& info) override;
    void updateKLine(const std::vector<Analyse_Unit>& bars) override;
    void calDataEx() override {}
    void calIt() override {}
    bool refreshAnalyse(const SinHqInfo& info, std::int32_t, std::int32_t, std::int32_t) override;
    const std::optional<SinHqInfo>& currInfo() const override { return currInfo_; }
    void dealKeyBoardEvent(QKeyEvent*) override {}

    bool moreFxtFlag() const { return moreFxtFlag_; }
    bool isAllData() const { return isAllData_; }
    std::int32_t zbIndex() const { return zbIndex_; }
    const std::vector<Analyse_Unit>& bars() const { return bars_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DataFXTDelegate* delegate_ = nullptr;
    // Null only until the constructor body has run; the methods use it without a test.
    CrossView* cross_ = nullptr;
    bool dataFlag_ = false;
    bool moreFxtFlag_ = false;
    bool isAllData_ = false;
    std::int32_t readNum_ = 0;
    // The period reported until the first UpdatePeriod().
    std::int32_t periodIndex_ = 4;
    std::int32_t zbIndex_ = 0;
    std::int32_t offset_ = 0;
    // Copies of what the page passed, so the page may change or free its own.
    std::vector<Analyse_Unit> bars_;
    std::optional<SinHqInfo> currInfo_;
};

// Keeps the two title lists and the latest snapshot. The titles are not drawn; they can be read
// back through titles() and zsTitles().
class PlaceholderHqPanel final : public HqPanel {
public:
    PlaceholderHqPanel(const QRectF& frame, EGetData* theData, QWidget* parent);

    void setFrame(const QRectF& frame, double parentHeight) override;
    // Taken by value and moved, so a caller that passes a temporary pays for no copy.
    void setTitleArray(std::vector<std::string> titles) override { titles_ = std::move(titles); }
    void setZsTitleArray(std::vector<std::string> titles) override { zsTitles_ = std::move(titles); }
    // Does not repaint by itself; a call to reloadData() makes the change visible.
    void setShowFlag(bool on) override { showFlag_ = on; }
    void reloadData() override { update(); }
    void showBase(const SinHqInfo& info) override;
    // Both reset calls go through showBase(), so they also turn the show flag on and repaint.
    void ResetInfo(const SinHqInfo& info) override { showBase(info); }
    void ResetInfo2(const SinHqInfo& info) override { showBase(info); }
    const std::optional<SinHqInfo>& currInfo() const override { return currInfo_; }

    bool showFlag() const { return showFlag_; }
    const std::vector<std::string>& titles() const { return titles_; }
    const std::vector<std::string>& zsTitles() const { return zsTitles_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showFlag_ = false;
    std::vector<std::string> titles_;
    std::vector<std::string> zsTitles_;
    // Empty until the first showBase(); turning the flag off keeps the snapshot.
    std::optional<SinHqInfo> currInfo_;
};

}  // namespace etrade
