// Whatever the bars, every indicator stays drawable: no infinity or not-a-number reaches a
// record or the scale, one broken bar does not spoil the bars before it, and long
// histories are counted in full.
#include "kline/IndicatorFrame.h"

#include "IndicatorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace etrade {
namespace {

using namespace test;

bool allFinite(const zb_Unit& r) {
    const float* f = &r.vol_Five;
    for (std::size_t k = 0; k < sizeof(zb_Unit) / sizeof(float); ++k)
        if (!std::isfinite(f[k])) return false;
    return true;
}

void expectDrawable(const IndicatorFrame& f, const std::string& what) {
    for (std::size_t j = 0; j < f.m_ZbData.size(); ++j) ASSERT_TRUE(allFinite(f.m_ZbData[j])) << what << " bar " << j;
    EXPECT_TRUE(std::isfinite(f.m_MaxZb)) << what;
    EXPECT_TRUE(std::isfinite(f.m_MinZb)) << what;
    EXPECT_LE(f.m_MinZb, f.m_MaxZb) << what;
    for (int p : f.positionArray) ASSERT_TRUE(p == 0 || p == 1) << what;
}

TEST(RobustnessTest, EveryIndicatorOnEveryFixtureIsDrawable) {
    const std::pair<const char*, Bars> fixtures[] = {
        {"constant", constant(80)},        {"zero prices", constant(80, 0)},  {"rising", rising(80)},
        {"alternating", alternating(80)},  {"outside bars", outsideBars(80)}, {"zero volume", zeroVolume(80)},
        {"high equals low", flatBars(80)}, {"random walk", randomWalk(600)},  {"one bar", randomWalk(1)},
    };
    for (const auto& [name, bars] : fixtures) {
        for (int index = 0; index < kIndicatorCount; ++index) {
            const int n = static_cast<int>(bars.size());
            const IndicatorFrame f = run(bars, index, windowOf(std::max(n - 50, 0), 50, 20, 5));
            expectDrawable(f, std::string(name) + " / " + indicatorList()[index].listEntry);
        }
    }
}

TEST(RobustnessTest, OneBrokenBarSpoilsNeitherTheBarsBeforeNorTheLines) {
    const Bars clean = randomWalk(300);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3e38f};
    for (float value : bad) {
        Bars bars = clean;
        bars[200].closep = value;
        bars[200].highp = value;
        bars[200].volumn = -2'147'483'647 - 1;
        for (int index = 0; index < kIndicatorCount; ++index) {
            const std::string what = std::string(indicatorList()[index].listEntry) + " with " + std::to_string(value);
            const IndicatorFrame broken = run(bars, index, windowOf(150, 100, 20, 5));
            expectDrawable(broken, what);
            const IndicatorFrame reference = run(clean, index, windowOf(150, 100, 20, 5));
            // Lines are computed oldest first; bar 150 lies before every window that reaches
            // bar 200, except BOLL's in-window bands, which follow the window alone.
            for (int j = 0; j < 150; ++j) ASSERT_EQ(broken.m_ZbData[j], reference.m_ZbData[j]) << what << " bar " << j;
            EXPECT_NE(broken.m_ZbData[299], zb_Unit{}) << what;
        }
    }
}

TEST(RobustnessTest, AHundredThousandBarsAreCountedInFull) {
    constexpr int kBars = 100'000;
    const Bars bars = randomWalk(kBars, 100);
    IndicatorFrame f;
    for (int index = 0; index < kIndicatorCount; ++index) {
        f.calZB(bars, kBars, index, windowOf(kBars - 60, 60, 20, 5));
        ASSERT_EQ(f.m_ZbData.size(), static_cast<std::size_t>(kBars));
        expectDrawable(f, indicatorList()[index].listEntry);
    }
    const zb_Unit& last = f.m_ZbData[kBars - 1];
    EXPECT_NE(last.macd_Short, 0);
    EXPECT_NE(last.kdj_K, 0);
    EXPECT_NE(last.bias_Six, 0);
    EXPECT_EQ(f.positionArray.size(), static_cast<std::size_t>(kBars));
    // BIAS at the last bar from the closes themselves.
    float sum = 0;
    for (int k = kBars - 6; k < kBars; ++k) sum += bars[k].closep;
    EXPECT_EQ(last.bias_Six, sum / 6);
    // The scale comes from the last bars, not from a count that wrapped.
    float top = f.m_ZbData[kBars - 61].zb_1;
    for (int i = kBars - 60; i < kBars; ++i) top = std::max(top, f.m_ZbData[i].zb_1);
    EXPECT_EQ(f.m_MaxZb, std::max(top, 20.0f));
}

}  // namespace
}  // namespace etrade
