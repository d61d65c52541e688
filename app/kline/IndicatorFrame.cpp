#include "kline/IndicatorFrame.h"

#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

const std::array<IndicatorInfo, kIndicatorCount>& indicatorList() {
    static const std::array<IndicatorInfo, kIndicatorCount> list = {{
        {"MACD(平滑异同平均)", calcMACD},   {"KDJ(经典版KDJ)", calcKDJ},    {"RSI(相对强弱指标)", calcRSI},
        {"BIAS(乖离率)", calcBIAS},         {"DMA(趋向指标)", calcDMA},     {"OBV(累积能量线)", calcOBV},
        {"ROC(变动率指标)", calcROC},       {"MTM(动量线)", calcMTM},       {"CR(带状能量线)", calcCR},
        {"DMI(趋向指标)", calcDMI},         {"BRAR(情绪指标)", calcBRAR},   {"VR(成交量变动率)", calcVR},
        {"TRIX(三重指数平均线)", calcTRIX}, {"EMV(简易波动指标)", calcEMV}, {"WR(威廉指标)", calcWR},
        {"CCI(商品路径指标)", calcCCI},     {"PSY(心理线)", calcPSY},       {"DPO(区间震荡线)", calcDPO},
        {"BOLL(布林线)", calcBOLL},         {"ASI(振动升降指标)", calcASI}, {"SAR(抛物线指标)", calcSAR},
    }};
    return list;
}

void IndicatorFrame::calZB(std::span<const Analyse_Unit> m_AnalyseData, int m_ReadNum, int zbIndex,
                           const ZbWindow& window) {
    myCalcZb.setM_nDataNum(m_ReadNum);
    const int n = std::max(std::min(static_cast<int>(m_AnalyseData.size()), m_ReadNum), 0);
    if (static_cast<int>(m_ZbData.size()) < m_ReadNum) m_ZbData.assign(static_cast<std::size_t>(m_ReadNum), zb_Unit{});
    if (zbIndex < 0 || zbIndex >= kIndicatorCount) return;
    IndicatorContext ctx{m_AnalyseData, n, m_ZbData, myCalcZb, window, m_MaxZb, m_MinZb, positionArray};
    indicatorList()[static_cast<std::size_t>(zbIndex)].calculate(ctx);
}

}  // namespace etrade
