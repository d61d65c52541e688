/*
 * Dispatches a chart request through a table indexed by zbIndex and keeps the arguments of the
 * last computation as a key. calZB sizes the records, runs the entry's full calculation, then
 * stores the key. calZBWindow compares its arguments with that key: on a match it runs the entry's
 * range function alone over the existing records, otherwise it hands the call to calZB.
 */
#include "kline/IndicatorFrame.h"

#include "kline/SeriesAllocator.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

// An entry's position is the zbIndex that selects it, so reordering changes what a caller's index
// computes. A list shorter than kIndicatorCount would still compile, leaving null function
// pointers at its end.
const std::array<IndicatorInfo, kIndicatorCount>& indicatorList() {
    static const std::array<IndicatorInfo, kIndicatorCount> list = {{
        {"MACD(平滑异同平均)", calcMACD, rangeMACD},
        {"KDJ(经典版KDJ)", calcKDJ, rangeKDJ},
        {"RSI(相对强弱指标)", calcRSI, rangeRSI},
        {"BIAS(乖离率)", calcBIAS, rangeBIAS},
        {"DMA(趋向指标)", calcDMA, rangeDMA},
        {"OBV(累积能量线)", calcOBV, rangeOBV},
        {"ROC(变动率指标)", calcROC, rangeROC},
        {"MTM(动量线)", calcMTM, rangeMTM},
        {"CR(带状能量线)", calcCR, rangeCR},
        {"DMI(趋向指标)", calcDMI, rangeDMI},
        {"BRAR(情绪指标)", calcBRAR, rangeBRAR},
        {"VR(成交量变动率)", calcVR, rangeVR},
        {"TRIX(三重指数平均线)", calcTRIX, rangeTRIX},
        {"EMV(简易波动指标)", calcEMV, rangeEMV},
        {"WR(威廉指标)", calcWR, rangeWR},
        {"CCI(商品路径指标)", calcCCI, rangeCCI},
        {"PSY(心理线)", calcPSY, rangePSY},
        {"DPO(区间震荡线)", calcDPO, rangeDPO},
        {"BOLL(布林线)", calcBOLL, rangeBOLL},
        {"ASI(振动升降指标)", calcASI, rangeASI},
        {"SAR(抛物线指标)", calcSAR, rangeSAR},
    }};
    return list;
}

// The argument is a total, not an increment: 2 * 2 MiB = 4 MiB, so a call made once that much is
// mapped adds nothing.
void readyIndicatorStorage() {
    // The records of 10,000 bars take one region, their working series a second.
    SeriesBlocks::ready(2 * SeriesBlocks::kRegionBytes);
}

void IndicatorFrame::calZB(std::span<const Analyse_Unit> m_AnalyseData, int m_ReadNum, int zbIndex,
                           const ZbWindow& window) {
    myCalcZb.setM_nDataNum(m_ReadNum);
    // With 200 bars and m_ReadNum 300, n is 200 while the calculator's count stays 300; a negative
    // m_ReadNum gives 0.
    const int n = std::max(std::min(static_cast<int>(m_AnalyseData.size()), m_ReadNum), 0);
    if (static_cast<int>(m_ZbData.size()) < m_ReadNum) m_ZbData.assign(static_cast<std::size_t>(m_ReadNum), zb_Unit{});
    if (zbIndex < 0 || zbIndex >= kIndicatorCount) return;
    const int block = std::max(blockBars, 1);
    IndicatorContext ctx{m_AnalyseData, n, m_ZbData, myCalcZb, window, m_MaxZb, m_MinZb, positionArray, block};
    indicatorList()[static_cast<std::size_t>(zbIndex)].calculate(ctx);
    computed_ = Computed{zbIndex, m_ReadNum, m_AnalyseData.data(), m_AnalyseData.size()};
}

bool IndicatorFrame::holdsLines(std::span<const Analyse_Unit> m_AnalyseData, int m_ReadNum, int zbIndex) const {
    // Bars are compared by address and length, not by content, so a bar edited in place still
    // matches.
    return computed_ == Computed{zbIndex, m_ReadNum, m_AnalyseData.data(), m_AnalyseData.size()} &&
        static_cast<int>(m_ZbData.size()) >= m_ReadNum;
}

void IndicatorFrame::calZBWindow(std::span<const Analyse_Unit> m_AnalyseData, int m_ReadNum, int zbIndex,
                                 const ZbWindow& window) {
    if (!holdsLines(m_AnalyseData, m_ReadNum, zbIndex)) return calZB(m_AnalyseData, m_ReadNum, zbIndex, window);
    myCalcZb.setM_nDataNum(m_ReadNum);
    const int n = std::max(std::min(static_cast<int>(m_AnalyseData.size()), m_ReadNum), 0);
    const int block = std::max(blockBars, 1);
    IndicatorContext ctx{m_AnalyseData, n, m_ZbData, myCalcZb, window, m_MaxZb, m_MinZb, positionArray, block};
    // The key is left as it is because the lines are unchanged, so the next scroll can match
    // again.
    indicatorList()[static_cast<std::size_t>(zbIndex)].range(ctx);
}

}  // namespace etrade
