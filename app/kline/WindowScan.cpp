#include "kline/WindowScan.h"

#include <algorithm>
#include <cmath>

namespace etrade {

namespace {

void widen(const zb_Unit& record, std::initializer_list<ZbField> fields, float& maxZb, float& minZb) {
    for (ZbField f : fields) {
        maxZb = std::max(maxZb, record.*f);
        minZb = std::min(minZb, record.*f);
    }
}

void seed(const zb_Unit& record, std::initializer_list<ZbField> fields, float& maxZb, float& minZb) {
    maxZb = record.**fields.begin();
    minZb = maxZb;
    widen(record, fields, maxZb, minZb);
}

}  // namespace

bool scanWindow(IndicatorContext& ctx, std::initializer_list<ZbField> fields, int barLimit) {
    const auto count = static_cast<int>(ctx.records.size());
    const int left = ctx.window.m_LeftNum;
    if (count == 0 || count < left) return false;
    float maxZb = 0;
    float minZb = 0;
    seed(ctx.records[left <= 1 ? 0 : left - 1], fields, maxZb, minZb);
    const int end = std::min({left + std::max(ctx.window.m_DrawNum, 0), count, barLimit});
    for (int i = std::max(left, 0); i < end; ++i) widen(ctx.records[i], fields, maxZb, minZb);
    ctx.m_MaxZb = maxZb;
    ctx.m_MinZb = minZb;
    return true;
}

bool scanKdjWindow(IndicatorContext& ctx, std::initializer_list<ZbField> fields) {
    const auto count = static_cast<int>(ctx.records.size());
    const int left = ctx.window.m_LeftNum;
    const int seedIndex = left > 8 ? left - 1 : 7;
    // Bars too few to fill the 9-bar window once (a yearly chart of a few years) have their
    // lines from their own ranges alone: the scale is theirs, found as any indicator's is,
    // not the one an indicator before left.
    if (left <= 8 && ctx.n <= 8) return scanWindow(ctx, fields, ctx.n);
    if (count < seedIndex + 1) return false;
    float maxZb = 0;
    float minZb = 0;
    seed(ctx.records[seedIndex], fields, maxZb, minZb);
    const int first = left > 7 ? left : 8;
    const int end = std::min({(left > 6 ? left : 7) + ctx.window.m_DrawNum, count, static_cast<int>(ctx.bars.size())});
    for (int i = first; i < end; ++i) widen(ctx.records[i], fields, maxZb, minZb);
    ctx.m_MaxZb = maxZb;
    ctx.m_MinZb = minZb;
    return true;
}

void symmetricMacdRange(float& maxZb, float& minZb) {
    float y = std::max(std::fabs(maxZb), std::fabs(minZb));
    const double wide = y;
    if (y >= 0.5f)
        y = static_cast<float>(std::floor(wide) + 1);
    else if (y >= 0.25f)
        y = 0.5f;
    else if (wide >= 0.1)
        y = 0.3f;
    else if (wide >= 0.05)
        y = 0.1f;
    else if (wide >= 0.025)
        y = 0.05f;
    else if (wide < 0.001)
        y = 0.001f;
    else if (wide < 0.0025)
        y = 0.003f;
    // from 0.0025 to below 0.025 the bound is kept as found
    maxZb = y;
    minZb = -y;
}

}  // namespace etrade
