#pragma once
// Deterministic bar lists for the indicator tests.

#include "records/Analyse_Unit.h"

#include <cstdint>
#include <vector>

namespace etrade::test {

using Bars = std::vector<Analyse_Unit>;

// One bar; open defaults to the close.
Analyse_Unit bar(float close, float high, float low, std::int32_t volume = 100, float open = -1);

// Bars with these closes, each with high close + 0.5 and low close - 0.5.
Bars fromCloses(const std::vector<float>& closes, std::int32_t volume = 100);

Bars constant(int n, float price = 10);
Bars rising(int n, float start = 10, float step = 1);
Bars alternating(int n);  // closes 10 and 11 in turn
Bars outsideBars(int n);  // every bar's range holds the one before
Bars zeroVolume(int n);  // a walk without volume
Bars flatBars(int n);  // open = high = low = close, moving
Bars randomWalk(int n, unsigned seed = 600);  // two-decimal prices
// A walk in whole ticks of 1 / ticksPerUnit from 527 ticks, moving up to 9 ticks a bar: the
// same seed gives the same ticks at every tick size, so 1000 gives a walk priced like 510050
// (0.527) and 8 the same walk 125 times as high (65.875), in ticks that floats hold exactly.
Bars tickWalk(int n, int ticksPerUnit, unsigned seed = 600);

}  // namespace etrade::test
