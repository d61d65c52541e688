#pragma once
// The 21 indicators of the K-line chart, one file each, all with the same signature. calc
// computes the lines of every bar and then, as range does alone, the range of the window.

#include "kline/IndicatorContext.h"

namespace etrade {

void calcMACD(IndicatorContext& ctx);
void rangeMACD(IndicatorContext& ctx);
void calcKDJ(IndicatorContext& ctx);
void rangeKDJ(IndicatorContext& ctx);
void calcRSI(IndicatorContext& ctx);
void rangeRSI(IndicatorContext& ctx);
void calcBIAS(IndicatorContext& ctx);
void rangeBIAS(IndicatorContext& ctx);
void calcDMA(IndicatorContext& ctx);
void rangeDMA(IndicatorContext& ctx);
void calcOBV(IndicatorContext& ctx);
void rangeOBV(IndicatorContext& ctx);
void calcROC(IndicatorContext& ctx);
void rangeROC(IndicatorContext& ctx);
void calcMTM(IndicatorContext& ctx);
void rangeMTM(IndicatorContext& ctx);
void calcCR(IndicatorContext& ctx);
void rangeCR(IndicatorContext& ctx);
void calcDMI(IndicatorContext& ctx);
void rangeDMI(IndicatorContext& ctx);
void calcBRAR(IndicatorContext& ctx);
void rangeBRAR(IndicatorContext& ctx);
void calcVR(IndicatorContext& ctx);
void rangeVR(IndicatorContext& ctx);
void calcTRIX(IndicatorContext& ctx);
void rangeTRIX(IndicatorContext& ctx);
void calcEMV(IndicatorContext& ctx);
void rangeEMV(IndicatorContext& ctx);
void calcWR(IndicatorContext& ctx);
void rangeWR(IndicatorContext& ctx);
void calcCCI(IndicatorContext& ctx);
void rangeCCI(IndicatorContext& ctx);
void calcPSY(IndicatorContext& ctx);
void rangePSY(IndicatorContext& ctx);
void calcDPO(IndicatorContext& ctx);
void rangeDPO(IndicatorContext& ctx);
void calcBOLL(IndicatorContext& ctx);
void rangeBOLL(IndicatorContext& ctx);
void calcASI(IndicatorContext& ctx);
void rangeASI(IndicatorContext& ctx);
void calcSAR(IndicatorContext& ctx);
void rangeSAR(IndicatorContext& ctx);

}  // namespace etrade
