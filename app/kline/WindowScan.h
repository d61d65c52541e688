#pragma once
// How an indicator's range over the visible bars is found: a seed record just left of the
// window, then every visible record, over the fields that the indicator draws.

#include "kline/IndicatorContext.h"

#include <climits>
#include <initializer_list>

namespace etrade {

// The usual scan. Indexes from barLimit on are not scanned. False when the record list is
// too short for the window: the range then keeps its previous values.
bool scanWindow(IndicatorContext& ctx, std::initializer_list<ZbField> fields, int barLimit = INT_MAX);

// KDJ's scan, which starts where its 9-bar window is first full; over bars too few to fill it,
// the usual scan of the bars held.
bool scanKdjWindow(IndicatorContext& ctx, std::initializer_list<ZbField> fields);

// MACD's range, made symmetric about zero and rounded to a readable bound.
void symmetricMacdRange(float& maxZb, float& minZb);

}  // namespace etrade
