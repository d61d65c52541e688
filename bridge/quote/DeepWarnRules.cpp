/*
 * Turns one warning record into a description, a kind number, a colour name and a value text.
 * Explain hands type 20 to LimitEvent and answers type 22 with a nonzero variant directly; other
 * records go down kWarnRows, where the first row that Matches accepts supplies the meaning and
 * tells ValueText which layout to print. No state is kept between calls, so a result depends on
 * the record, on xsFlag and, for rows marked traditional, on QorUtil::F.
 */
#include "bridge/quote/DeepWarnRules.h"

#include "bridge/util/QorUtil.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace bridge::quote {
namespace {

// A name's position is its kind number, and both the moreType column of kWarnRows and the bases 27
// and 31 in LimitEvent count on it. Inserting or moving a name shifts the numbers after it, so
// those must change in the same step.
constexpr std::array<std::string_view, 41> kWarnKindNames = {
    "拖拉机买(L2)", "拖拉机卖(L2)", "挂大买量(L2)",   "撤大买量(L2)",   "挂大卖量(L2)",   "撤大卖量(L2)",   "主力买入",
    "主力卖出",     "加速拉升",     "加速下跌",       "低位反弹",       "高位回落",       "撑杆跳高",       "平台跳水",
    "单笔冲涨",     "单笔冲跌",     "区间放量(涨)",   "区间放量(跌)",   "区间放量(平)",   "大单托盘",       "大单压盘",
    "大单锁盘",     "竞价试买",     "竞价试卖",       "竞价/尾盘对倒",  "竞价/尾盘拉升",  "竞价/尾盘打压",  "接近涨停",
    "封涨停板",     "封涨大减",     "打开涨停",       "接近跌停",       "封跌停板",       "封跌大减",       "打开跌停",
    "盘中强势",     "盘中弱势",     "特大多开(期货)", "特大多平(期货)", "特大空开(期货)", "特大空平(期货)",
};

// How a row's value text is made.
enum class WarnValue { Tractor, BigOrder, P1AH, Percent, VolumeRatio, P1AB, P1CH, P2AC, PercentPlus, Empty };
// Which records a row takes; rows of a type are tried in order, the first match wins.
enum class WarnMatch { Any, Variant, APositive, BAbove, BBelow };

// Marks a row whose meaning carries no kind number. It has to differ from -1, which some rows
// report as a real value.
constexpr int kNoMoreType = -1000;

// One rule of the table. Because the first match wins, an Any row must stand after the narrower
// rows of its type, where it acts as the fallback: type 1 with variant 5 passes over the rows for
// 0 and 1 and ends at "Level" with kind number -1. The variant field counts only when match is
// Variant.
struct WarnRow {
    int type;
    WarnMatch match;
    int variant;
    const char* description;
    bool traditional;  // passed through the traditional-character setting
    int moreType;
    const char* color;
    WarnValue value;
};

using M = WarnMatch;
using V = WarnValue;

// Types 20 and any type missing here are decided in code below.
constexpr WarnRow kWarnRows[] = {
    {1, M::Variant, 0, "拖拉机买", true, 0, "Up", V::Tractor},
    {1, M::Variant, 1, "拖拉机卖", true, 1, "Down", V::Tractor},
    {1, M::Any, 0, "", false, -1, "Level", V::Tractor},
    {2, M::Variant, 0, "挂大买量", false, 2, "Up", V::BigOrder},
    {2, M::Variant, 1, "撤大买量", false, 3, "Down", V::BigOrder},
    {2, M::Variant, 2, "挂大卖量", false, 4, "Down", V::BigOrder},
    {2, M::Variant, 3, "撤大卖量", false, 5, "Up", V::BigOrder},
    {2, M::Any, 0, "", false, kNoMoreType, "Level", V::BigOrder},
    {3, M::Variant, 0, "主力买入", true, 6, "Up", V::P1AH},
    {3, M::Variant, 1, "主力卖出", true, 7, "Down", V::P1AH},
    {3, M::Variant, 2, "主力买卖", true, -1, "TxtColor", V::P1AH},
    {3, M::Any, 0, "", false, kNoMoreType, "Level", V::P1AH},
    {4, M::Any, 0, "加速拉升", true, 8, "Up", V::Percent},
    {5, M::Any, 0, "加速下跌", true, 9, "Down", V::Percent},
    {6, M::Any, 0, "低位反弹", true, 10, "Up", V::Percent},
    {7, M::Any, 0, "高位回落", true, 11, "Down", V::Percent},
    {8, M::Any, 0, "撑杆跳高", true, 12, "Up", V::Percent},
    {9, M::Any, 0, "平台跳水", true, 13, "Down", V::Percent},
    {10, M::APositive, 0, "单笔冲涨", true, 14, "Up", V::Percent},
    {10, M::Any, 0, "单笔冲跌", true, 15, "Down", V::Percent},
    {11, M::BAbove, 0, "区间放量", true, 16, "Up", V::VolumeRatio},
    {11, M::BBelow, 0, "区间放量", true, 17, "Down", V::VolumeRatio},
    {11, M::Any, 0, "区间放量", true, 18, "VolumeColor", V::VolumeRatio},
    {12, M::Any, 0, "特大多开", true, 37, "Up", V::P1AB},
    {13, M::Any, 0, "特大多平", true, 38, "Down", V::P1AB},
    {14, M::Any, 0, "特大空开", true, 39, "Down", V::P1AB},
    {15, M::Any, 0, "特大空平", true, 40, "Up", V::P1AB},
    {16, M::Any, 0, "大单托盘", true, 19, "Up", V::P1CH},
    {17, M::Any, 0, "大单压盘", true, 20, "Down", V::P1AH},
    {18, M::Any, 0, "大单锁盘", true, 21, "TxtColor", V::P2AC},
    {19, M::Variant, 0, "竞价试买", true, 22, "Up", V::P1AB},
    {19, M::Variant, 1, "竞价试卖", true, 23, "Down", V::P1AB},
    {19, M::Any, 0, "", false, kNoMoreType, "Level", V::P1AB},
    {21, M::Variant, 3, "竞价/尾盘打压", false, 26, "Down", V::PercentPlus},
    {21, M::Variant, 2, "竞价/尾盘拉升", false, 25, "Up", V::PercentPlus},
    {21, M::Variant, 1, "竞价/尾盘对倒", false, 24, "Level", V::PercentPlus},
    {21, M::Any, 0, "", false, -1, "Level", V::PercentPlus},
    {22, M::Any, -1, "", false, -1, "Level", V::Percent},  // variant 0; any other below
};

constexpr double kWarnEpsilon = 1e-9;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf returns the length the full text would need, which can exceed the buffer, so the copy
// is capped at 127 characters. A negative return means a formatting error and gives an empty
// string.
std::string Printf(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string()
                 : std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Flags 0 to 4 are the number of decimals itself; anything else falls back to 2.
int Decimals(std::int64_t xsFlag) { return xsFlag >= 0 && xsFlag <= 4 ? static_cast<int>(xsFlag) : 2; }

// "%.Nf/%.0f" (first pair form) or "%.Nf/%.Nf" (second).
std::string Pair(double first, double second, std::int64_t xsFlag, bool bothDecimals) {
    const int n = Decimals(xsFlag);
    return Printf("%.*f/%.*f", n, first, bothDecimals ? n : 0, second);
}

std::string ValueText(WarnValue kind, const DeepWarnRecord& r, std::int64_t xsFlag) {
    const double a = r.a, b = r.b, c = r.c;
    // Markets 0 and 1 have b divided by 100 before it is shown; other markets show it as it came.
    const double h = (r.market == 0 || r.market == 1) ? b / 100 : b;
    switch (kind) {
    case V::Tractor: {
        // The last volume of an evenly stepped run: count 4, first volume 100 and step 50 give 100
        // + 3 * 50 = 250, printed as "(100-250)×4" after the price. The sum is done in 64 bits
        // because a 32-bit volume plus up to 254 steps could overflow an int.
        const long long last =
            static_cast<long long>(r.firstVolume) + (static_cast<long long>(r.count) - 1) * r.volumeStep;
        return Printf(xsFlag == 3 ? "%.3f/(%d-%lld)×%d" : "%.2f/(%d-%lld)×%d", a, r.firstVolume, last,
                      static_cast<int>(r.count));
    }
    case V::BigOrder: return Printf(xsFlag == 3 ? "%.3f/%.0f" : "%.2f/%.0f", a / b, h);
    case V::P1AH: return Pair(a, h, xsFlag, false);
    case V::Percent: return Printf("%.2f％", a * 100);
    // The percentage is dropped when b is practically zero: a = 2.5 with b = 0.013 prints
    // "2.5倍1.30％", with b = 0 just "2.5倍".
    case V::VolumeRatio: return std::fabs(b) > kWarnEpsilon ? Printf("%.1f倍%.2f％", a, b * 100) : Printf("%.1f倍", a);
    case V::P1AB: return Pair(a, b, xsFlag, false);
    case V::P1CH: return Pair(c, h, xsFlag, false);
    case V::P2AC: return Pair(a, c, xsFlag, true);
    case V::PercentPlus: return Printf("%.2f％/+%.0f", a * 100, b);
    case V::Empty: return {};
    }
    return {};
}

bool Matches(const WarnRow& row, const DeepWarnRecord& r) {
    switch (row.match) {
    case M::Any: return true;
    case M::Variant: return r.variant == row.variant;
    // An a of exactly 0 does not match, so for type 10 it falls to the next row and counts as a
    // drop.
    case M::APositive: return r.a > 0;
    // Together with BBelow this leaves a band of 1e-9 either side of zero that neither accepts;
    // type 11 then reaches its Any row, number 18 with "VolumeColor".
    case M::BAbove: return r.b > kWarnEpsilon;
    case M::BBelow: return r.b < -kWarnEpsilon;
    }
    return false;
}

// Type 20: limit-up and limit-down events, named by kind and variant.
DeepWarnMeaning LimitEvent(const DeepWarnRecord& r, std::int64_t xsFlag) {
    DeepWarnMeaning m;
    m.color = "Level";
    // Set before the kind is looked at, so even an unknown kind keeps its value text while its
    // description and kind number stay unset.
    if (r.x > kWarnEpsilon) m.value = Pair(r.x, r.y, xsFlag, false);
    int index = -1;
    switch (r.kind) {
    case 1: index = 0; break;
    case 2: index = 1; break;
    case 4: index = 2; break;
    case 5: index = 3; break;
    default: return m;
    }
    const bool rising = index < 2;
    if (r.variant == 0 || r.variant == 1) {
        // Variant 0 counts from 27 and variant 1 from 31, each a run of four names in
        // kWarnKindNames. Kind 4 has index 2, so variant 1 gives 31 + 2 = 33, "封跌大减".
        const int number = (r.variant == 0 ? 27 : 31) + index;
        m.description = std::string(kWarnKindNames[static_cast<std::size_t>(number)]);
        m.moreType = number;
        // The first two kinds take the colour of their own side and the last two the opposite one:
        // variant 0 is "Up" for kinds 1 and 2 but "Down" for 4 and 5, and variant 1 is the
        // reverse.
        m.color = (r.variant == 0) == rising ? "Up" : "Down";
    } else {
        m.moreType = -1;
    }
    return m;
}

}  // namespace

std::string_view DeepWarnRules::KindName(int number) {
    return number >= 0 && number < static_cast<int>(kWarnKindNames.size())
        ? kWarnKindNames[static_cast<std::size_t>(number)]
        : std::string_view();
}

DeepWarnMeaning DeepWarnRules::Explain(const DeepWarnRecord& r, std::int64_t xsFlag) {
    if (r.type == 20) return LimitEvent(r, xsFlag);
    // Has to come before the table, whose Any row for type 22 would otherwise take these variants
    // too.
    if (r.type == 22 && r.variant != 0) return {"盘中强势", 35, "Up", ValueText(V::Percent, r, xsFlag)};
    for (const WarnRow& row : kWarnRows) {
        if (row.type != r.type || !Matches(row, r)) continue;
        DeepWarnMeaning m;
        m.description = row.traditional ? QorUtil::F(row.description) : std::string(row.description);
        if (row.moreType != kNoMoreType) m.moreType = row.moreType;
        m.color = row.color;
        m.value = ValueText(row.value, r, xsFlag);
        return m;
    }
    // Reached only by types without a row, since each type in the table ends with an Any row.
    return {{}, std::nullopt, "Level", {}};
}

}  // namespace bridge::quote
