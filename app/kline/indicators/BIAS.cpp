// BIAS: how far the close stands from its 6-, 12- and 24-bar average, in percent.
#include "kline/WindowScan.h"
#include "kline/SixDecimals.h"
#include "kline/indicators/Indicators.h"

#include <algorithm>

namespace etrade {

namespace {

float bias(float close, float average) { return finiteOrZero((close - average) * 100 / average); }

}  // namespace

void calcBIAS(IndicatorContext& ctx) {
    auto& r = ctx.records;
    const int end = std::min(ctx.n, static_cast<int>(r.size()));
    for (int j = 0; j < end; ++j) {
        zb_Unit& u = r[j];
        const float close = ctx.bars[j].closep;
        if (j < 5) {
            u.bias_Six = u.bias_BIAS1 = 0;
        } else {
            float sum = 0;
            for (int k = j - 5; k <= j; ++k) sum += ctx.bars[k].closep;
            u.bias_Six = finiteOrZero(sum / 6);
            u.bias_BIAS1 = bias(close, u.bias_Six);
        }
        // The 12-bar mean is the mean of two 6-bar means, the 24-bar one of two 12-bar means.
        if (j < 11) {
            u.bias_Twe = u.bias_BIAS2 = 0;
        } else {
            u.bias_Twe = finiteOrZero((u.bias_Six + r[j - 6].bias_Six) * 0.5f);
            u.bias_BIAS2 = bias(close, u.bias_Twe);
        }
        if (j < 23) {
            u.bias_Twf = u.bias_BIAS3 = 0;
        } else {
            u.bias_Twf = finiteOrZero((u.bias_Twe + r[j - 12].bias_Twe) * 0.5f);
            u.bias_BIAS3 = bias(close, u.bias_Twf);
        }
    }
    rangeBIAS(ctx);
}

void rangeBIAS(IndicatorContext& ctx) {
    scanWindow(ctx, {&zb_Unit::bias_BIAS1, &zb_Unit::bias_BIAS2, &zb_Unit::bias_BIAS3});
}

}  // namespace etrade
