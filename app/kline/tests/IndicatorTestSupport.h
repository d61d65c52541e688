#pragma once
// Running one indicator over a bar list, as the chart does.

#include "kline/IndicatorFrame.h"

#include "BarFixtures.h"

namespace etrade::test {

enum Index {
    kMACD,
    kKDJ,
    kRSI,
    kBIAS,
    kDMA,
    kOBV,
    kROC,
    kMTM,
    kCR,
    kDMI,
    kBRAR,
    kVR,
    kTRIX,
    kEMV,
    kWR,
    kCCI,
    kPSY,
    kDPO,
    kBOLL,
    kASI,
    kSAR
};

inline ZbWindow windowOf(int left, int draw, float maxPrice = 0, float minPrice = 0) {
    return ZbWindow{left, draw, maxPrice, minPrice};
}

// All bars held and on screen.
inline IndicatorFrame run(const Bars& bars, int index) {
    IndicatorFrame frame;
    const int n = static_cast<int>(bars.size());
    frame.calZB(bars, n, index, windowOf(0, n));
    return frame;
}

inline IndicatorFrame run(const Bars& bars, int index, const ZbWindow& window) {
    IndicatorFrame frame;
    frame.calZB(bars, static_cast<int>(bars.size()), index, window);
    return frame;
}

}  // namespace etrade::test
