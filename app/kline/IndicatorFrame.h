#pragma once
// The indicator computation of the K-line chart: for the indicator chosen by zbIndex it
// fills one zb_Unit record per bar held and sets the value range of the indicator area
// from the bars on screen. The chart owns one and calls calZB before drawing.

#include "kline/CalcZb.h"
#include "kline/IndicatorContext.h"
#include "kline/SeriesAllocator.h"
#include "records/Analyse_Unit.h"
#include "records/zb_Unit.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace etrade {

inline constexpr int kIndicatorCount = 21;

// Backs ahead of use the working storage that the first computations of a chart of up to
// about 10,000 bars take, so that the first K-line a user opens waits on no page faults. The
// chart calls it when it is first shown, before its bars arrive.
void readyIndicatorStorage();

// The 21 indicators in zbIndex order.
const std::array<IndicatorInfo, kIndicatorCount>& indicatorList();

class IndicatorFrame {
public:
    // One record per bar; never shrunk, so records past the bars keep older values.
    std::vector<zb_Unit, SeriesAllocator<zb_Unit>> m_ZbData;
    float m_MaxZb = 0;
    float m_MinZb = 0;
    // SAR's trend of each bar, 0 rising and 1 falling; only SAR touches it.
    TrendList positionArray;
    CalcZb myCalcZb;
    // Bars per block of the blocked indicators; the lines do not depend on it.
    int blockBars = kIndicatorBlock;

    // Computes indicator zbIndex over the first m_ReadNum bars. An index outside 0 .. 20
    // changes nothing.
    void calZB(std::span<const Analyse_Unit> m_AnalyseData, int m_ReadNum, int zbIndex, const ZbWindow& window);
    // The same for a new window over the same bars: when the lines computed last are those
    // of this indicator, bar count and bar list, only the window's range is found again,
    // in time that does not grow with the bars held. The caller vouches that no bar
    // changed in between.
    void calZBWindow(std::span<const Analyse_Unit> m_AnalyseData, int m_ReadNum, int zbIndex, const ZbWindow& window);
    // Whether the records hold the lines of the last computation for these arguments.
    bool holdsLines(std::span<const Analyse_Unit> m_AnalyseData, int m_ReadNum, int zbIndex) const;

private:
    struct Computed {
        int zbIndex = -1;
        int readNum = -1;
        const Analyse_Unit* bars = nullptr;
        std::size_t barCount = 0;
        bool operator==(const Computed&) const = default;
    };
    Computed computed_;
};

}  // namespace etrade
