/*
 * Makes series of price bars with known shapes for tests, all of them put together from bar(). The
 * regular shapes follow from the bar index or the given closes; the walks draw from a generator
 * seeded by number, so repeating a call with the same arguments gives the same bars.
 */
#include "BarFixtures.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace etrade::test {

// A negative open means none is given, and the bar opens at its close; an open of 0 is kept.
Analyse_Unit bar(float close, float high, float low, std::int32_t volume, float open) {
    Analyse_Unit b;
    b.openp = open < 0 ? close : open;
    b.highp = high;
    b.lowp = low;
    b.closep = close;
    b.volumn = volume;
    return b;
}

Bars fromCloses(const std::vector<float>& closes, std::int32_t volume) {
    Bars bars;
    for (float c : closes) bars.push_back(bar(c, c + 0.5f, c - 0.5f, volume));
    return bars;
}

// n must not be negative: the cast would turn it into a huge size.
Bars constant(int n, float price) { return Bars(static_cast<std::size_t>(n), bar(price, price, price, 1000)); }

Bars rising(int n, float start, float step) {
    Bars bars;
    for (int i = 0; i < n; ++i) {
        // Worked out from the index, not added up, so rounding errors do not pile up.
        const float c = start + step * static_cast<float>(i);
        bars.push_back(bar(c, c + 0.5f, c - 0.25f, 1000 + 10 * i, c - 0.1f));
    }
    return bars;
}

Bars alternating(int n) {
    Bars bars;
    for (int i = 0; i < n; ++i) {
        const float c = i % 2 == 0 ? 10.0f : 11.0f;
        // Volumes run 500, 600, 700 against closes of period 2, so the pattern repeats every 6
        // bars.
        bars.push_back(bar(c, c + 0.3f, c - 0.2f, 500 + 100 * (i % 3), 10.5f));
    }
    return bars;
}

Bars outsideBars(int n) {
    Bars bars;
    for (int i = 0; i < n; ++i) {
        // Each bar reaches 0.1 further from 20 on both sides: 19.9 to 20.1, then 19.8 to 20.2.
        const float w = 0.1f * static_cast<float>(i + 1);
        const float c = i % 2 == 0 ? 20 + w / 2 : 20 - w / 2;
        bars.push_back(bar(c, 20 + w, 20 - w, 2000, i % 2 == 0 ? 20 - w / 2 : 20 + w / 2));
    }
    return bars;
}

Bars zeroVolume(int n) {
    // The prices still move, so volume alone is degenerate.
    Bars bars = randomWalk(n, 7);
    for (auto& b : bars) b.volumn = 0;
    return bars;
}

Bars flatBars(int n) {
    Bars bars;
    for (int i = 0; i < n; ++i) {
        // Closes step from 8.00 to 8.04 and drop back, while each bar's own range is 0.
        const float c = 8 + static_cast<float>(i % 5) * 0.01f;
        bars.push_back(bar(c, c, c, 300));
    }
    return bars;
}

Bars randomWalk(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> move(-30, 30);  // cents
    std::uniform_int_distribution<int> reach(0, 20);
    std::uniform_int_distribution<int> volume(0, 900000);
    Bars bars;
    int close = 1234;  // cents
    for (int i = 0; i < n; ++i) {
        // Drawn before close is updated, so the bar opens within 10 cents of the previous close.
        const int open = std::max(close + move(gen) / 3, 50);
        close = std::max(close + move(gen), 50);
        const int high = std::max(open, close) + reach(gen);
        const int low = std::max(std::min(open, close) - reach(gen), 1);
        auto price = [](int cents) { return static_cast<float>(cents) / 100; };
        // The volume is the only draw among the arguments; a second would make the series depend
        // on their evaluation order.
        bars.push_back(bar(price(close), price(high), price(low), 1000 + volume(gen), price(open)));
    }
    return bars;
}

Bars tickWalk(int n, int ticksPerUnit, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> move(-9, 9);
    std::uniform_int_distribution<int> reach(0, 5);
    std::uniform_int_distribution<int> volume(0, 900000);
    Bars bars;
    int close = 527;
    for (int i = 0; i < n; ++i) {
        const int open = std::max(close + move(gen) / 3, 100);
        close = std::max(close + move(gen), 100);
        const int high = std::max(open, close) + reach(gen);
        const int low = std::max(std::min(open, close) - reach(gen), 50);
        // The walk stays in whole ticks: 527 is 5.27 at 100 ticks per unit and 0.527 at 1000.
        auto price = [&](int ticks) { return static_cast<float>(ticks) / static_cast<float>(ticksPerUnit); };
        bars.push_back(bar(price(close), price(high), price(low), 1000 + volume(gen), price(open)));
    }
    return bars;
}

}  // namespace etrade::test
