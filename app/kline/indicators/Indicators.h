#pragma once
// The 21 indicators of the K-line chart, one file each, all with the same signature.

#include "kline/IndicatorContext.h"

namespace etrade {

void calcMACD(IndicatorContext& ctx);
void calcKDJ(IndicatorContext& ctx);
void calcRSI(IndicatorContext& ctx);
void calcBIAS(IndicatorContext& ctx);
void calcDMA(IndicatorContext& ctx);
void calcOBV(IndicatorContext& ctx);
void calcROC(IndicatorContext& ctx);
void calcMTM(IndicatorContext& ctx);
void calcCR(IndicatorContext& ctx);
void calcDMI(IndicatorContext& ctx);
void calcBRAR(IndicatorContext& ctx);
void calcVR(IndicatorContext& ctx);
void calcTRIX(IndicatorContext& ctx);
void calcEMV(IndicatorContext& ctx);
void calcWR(IndicatorContext& ctx);
void calcCCI(IndicatorContext& ctx);
void calcPSY(IndicatorContext& ctx);
void calcDPO(IndicatorContext& ctx);
void calcBOLL(IndicatorContext& ctx);
void calcASI(IndicatorContext& ctx);
void calcSAR(IndicatorContext& ctx);

}  // namespace etrade
