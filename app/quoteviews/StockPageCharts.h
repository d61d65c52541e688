#pragma once
// What the single-stock page asks of its K-line chart and of its quote panel. The page holds
// them through these interfaces so that each can be built on its own: the chart builds on the
// quote views (app/kline/chart), the panel is DataHqComponent. Frames are bottom-up in the page.

#include "quoteviews/CrossView.h"

#include "records/Analyse_Unit.h"
#include "records/SinHqInfo.h"
#include "uikit/EUBase.h"

#include <functional>
#include <optional>
#include <vector>

namespace etrade {

class DataFXTDelegate;

// The K-line chart.
class FxtChart : public EUBase {
public:
    using EUBase::EUBase;
    virtual void setFrame(const QRectF& frame, double parentHeight) = 0;
    virtual void setMyDelegate(DataFXTDelegate* delegate) = 0;
    virtual CrossView* fxtCross() const = 0;
    virtual void hideFxtDetail() = 0;
    virtual void RefreshNow() = 0;
    virtual void setDataFlag(bool on) = 0;
    // The listed name of the stock the page opened: the chart's caption while it holds no bars.
    virtual void setOpenedName(const std::string& name) = 0;
    virtual std::int32_t m_ReadNum() const = 0;
    virtual void setM_ReadNum(std::int32_t n) = 0;
    virtual std::int32_t m_PerReadNum() const = 0;
    virtual std::int32_t periodIndex() const = 0;
    virtual std::int32_t fqFlag() const = 0;
    virtual void UpdatePeriod(std::int32_t period) = 0;
    virtual void setZbIndex(std::int32_t index) = 0;
    virtual void setMoreFxtFlag(bool on) = 0;
    virtual std::int32_t theOffset() const = 0;
    virtual void setTheOffset(std::int32_t offset) = 0;
    virtual void setIsAllData(bool on) = 0;
    virtual void showAnalyse(const std::vector<Analyse_Unit>& bars, const SinHqInfo& info) = 0;
    // Puts older bars in front of those held.
    virtual void updateKLine(const std::vector<Analyse_Unit>& bars) = 0;
    virtual void calDataEx() = 0;
    virtual void calIt() = 0;
    // Merges a live quote into the newest bar; false asks for a reload.
    virtual bool refreshAnalyse(const SinHqInfo& info, std::int32_t nowDate, std::int32_t nowHour,
                                std::int32_t nowMinute) = 0;
    // Takes the newest bars as the server made them of the trades so far (in either order)
    // over the bars they are, and after the newest held; false asks for a reload when they do
    // not join the bars held. `info` is the quote answered with them: the bars hold its trades.
    virtual bool refreshBars(const std::vector<Analyse_Unit>& newest, const SinHqInfo& info) = 0;
    virtual const std::optional<SinHqInfo>& currInfo() const = 0;
    virtual void dealKeyBoardEvent(QKeyEvent* event) override = 0;
};

// The K-line chart's calls on its page: bars again after a period or adjustment change, and
// older bars.
class DataFXTDelegate {
public:
    virtual ~DataFXTDelegate() = default;
    virtual void changeFXTPara() = 0;
    virtual void getMoreFXTData() = 0;
};

// The quote panel above the tick list.
class HqPanel : public EUBase {
public:
    using EUBase::EUBase;
    virtual void setFrame(const QRectF& frame, double parentHeight) = 0;
    virtual void setTitleArray(std::vector<std::string> titles) = 0;
    virtual void setZsTitleArray(std::vector<std::string> titles) = 0;
    virtual void setShowFlag(bool on) = 0;
    // Another stock opened: the quote held is no longer the page's, and until this one's comes
    // the panel is titled with its code and listed name (empty for a code the tables lack).
    virtual void setOpenedStock(const std::string& code, std::int32_t market, const std::string& name) = 0;
    virtual void reloadData() = 0;
    virtual void showBase(const SinHqInfo& info) = 0;
    // A new layout for the stock's kind (ResetInfo) or the same one refreshed (ResetInfo2).
    virtual void ResetInfo(const SinHqInfo& info) = 0;
    virtual void ResetInfo2(const SinHqInfo& info) = 0;
    virtual const std::optional<SinHqInfo>& currInfo() const = 0;

    // A wheel turned over the panel's tables (true: away from the user); the page scrolls a
    // panel taller than itself.
    std::function<void(bool up)> wheelTurned;
};

}  // namespace etrade
