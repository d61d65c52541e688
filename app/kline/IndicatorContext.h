#pragma once
// What one indicator computation reads and writes. Every indicator has the same signature,
// void(IndicatorContext&): it fills its fields of the records for the bars it reaches and
// sets the range of the indicator area.

#include "kline/CalcZb.h"
#include "kline/SeriesAllocator.h"
#include "records/Analyse_Unit.h"
#include "records/zb_Unit.h"

#include <span>
#include <vector>

namespace etrade {

// The part of the chart's window that the scale of the indicator area depends on.
struct ZbWindow {
    int m_LeftNum = 0;  // first bar on screen
    int m_DrawNum = 0;  // bars on screen
    float m_MaxPrice = 0;  // price range of the window (price-level indicators)
    float m_MinPrice = 0;
};

// Bars per block of the indicators that compute a block at a time: a block of their working
// series and of the records stays in the nearest caches through all their passes, so the
// cost per bar does not grow with the bars held.
inline constexpr int kIndicatorBlock = 2048;

// SAR's trend per bar, kept with the working series.
using TrendList = std::vector<int, SeriesAllocator<int>>;

struct IndicatorContext {
    std::span<const Analyse_Unit> bars;  // every bar held, oldest first
    int n = 0;  // bars computed: below both the bar count and m_ReadNum
    std::span<zb_Unit> records;  // one per bar, possibly more
    const CalcZb& calc;  // its m_nDataNum is m_ReadNum
    ZbWindow window;
    float& m_MaxZb;
    float& m_MinZb;
    TrendList& positionArray;  // SAR's trend per bar: 0 rising, 1 falling
    int block = kIndicatorBlock;  // bars per block, at least 1
};

using IndicatorFunction = void (*)(IndicatorContext&);

// One line of an indicator in its record.
using ZbField = float zb_Unit::*;

// An indicator as the indicator list shows it.
struct IndicatorInfo {
    const char* listEntry;
    IndicatorFunction calculate;  // the lines of every bar, then the window's range
    IndicatorFunction range;  // the window's range alone, from the lines computed
};

}  // namespace etrade
