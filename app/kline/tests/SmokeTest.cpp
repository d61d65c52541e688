/*
 * Runs indicator 0 over an empty history, which must not crash.
 */
#include "kline/IndicatorFrame.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { etrade::IndicatorFrame f; f.calZB({}, 0, 0, {}); }
