// Each block pass gives, entry for entry, what its whole-series operation gives, over block
// sizes below and above its window and series that open with a run of missing values.
#include "kline/BlockPass.h"

#include "kline/CalcZb.h"
#include "kline/SeriesBuild.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace etrade {
namespace {

struct PassCase {
    int count;  // entries of the series
    int dataNum;  // m_nDataNum, at least count
    int missing;  // leading missing values
    int block;
    int len;  // the operation's window or shift
};

const PassCase kPassCases[] = {
    {300, 300, 0, 64, 26}, {300, 300, 40, 16, 26}, {300, 300, 40, 7, 12},   {100, 180, 5, 33, 6}, {50, 50, 0, 1, 20},
    {20, 20, 3, 8, 26},    {30, 30, 0, 8, 0},      {200, 200, 200, 32, 10}, {10, 10, 2, 3, 10},
};

// Values of either sign, some near the thresholds COUNT uses, some missing between them.
Series sampleSeries(const PassCase& c) {
    std::mt19937 gen(static_cast<unsigned>(c.count * 31 + c.missing));
    std::uniform_real_distribution<float> value(-2.0f, 3.0f);
    Series s(static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i) s[i] = value(gen);
    for (int i = c.missing + 5; i < c.count; i += 29) s[i] = 0.00005f;
    kernels::storeAll(s.data(), s.size());
    for (int i = 0; i < c.missing; ++i) s[i] = kMissingValue;
    for (int i = c.missing + 17; i < c.count; i += 53) s[i] = kMissingValue;
    return s;
}

using BlockRun = std::function<void(BlockSeries& y, const BlockSeries& x, int begin, int end)>;

// The series that the block passes of run give, a block at a time.
Series blockwise(const PassCase& c, const Series& x, const BlockRun& run) {
    const int history = std::max(c.len, 1);
    BlockSeries in(history, c.block), out(history, c.block);
    Series result(x.size());
    for (int begin = 0; begin < c.count; begin += c.block) {
        const int end = std::min(c.count, begin + c.block);
        in.startBlock(begin);
        out.startBlock(begin);
        for (int i = begin; i < end; ++i) in[i] = x[i];
        run(out, in, begin, end);
        for (int i = begin; i < end; ++i) result[i] = out[i];
    }
    return result;
}

void expectSame(const Series& whole, const Series& blocks, const std::string& what) {
    ASSERT_EQ(whole.size(), blocks.size()) << what;
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(whole[i]), std::bit_cast<std::uint32_t>(blocks[i]))
            << what << ", entry " << i << ": " << whole[i] << " against " << blocks[i];
}

std::string describe(const char* pass, const PassCase& c) {
    return std::string(pass) + " over " + std::to_string(c.count) + " entries, " + std::to_string(c.missing) +
        " missing, block " + std::to_string(c.block) + ", len " + std::to_string(c.len);
}

TEST(BlockPassTest, EachPassGivesItsWholeSeriesOperation) {
    for (const PassCase& c : kPassCases) {
        CalcZb calc;
        calc.setM_nDataNum(c.dataNum);
        const Series x = sampleSeries(c);

        Series sum = x;
        calc.SUM(sum, x, c.len);
        RunningSum total(calc, c.len);
        expectSame(sum, blockwise(c, x, [&](auto& y, const auto& in, int b, int e) { total.block(y, in, b, e); }),
                   describe("SUM", c));

        Series count = x;
        calc.COUNT(count, x, c.len);
        RunningCount counted(calc, c.len);
        expectSame(count, blockwise(c, x, [&](auto& y, const auto& in, int b, int e) { counted.block(y, in, b, e); }),
                   describe("COUNT", c));

        expectSame(
            averaged(x, c.count, c.len + 1),
            blockwise(c, x,
                      [&](auto& y, const auto& in, int b, int e) { averageBlock(y, in, c.count, c.len + 1, b, e); }),
            describe("average", c));

        expectSame(
            shifted(calc, x, c.len),
            blockwise(c, x, [&](auto& y, const auto& in, int b, int e) { shiftBlock(calc, y, in, c.len, b, e); }),
            describe("shift", c));
    }
}

// Sums run side by side once all their windows are full; before that, and when their leading
// missing runs differ, each as it would alone.
TEST(BlockPassTest, SumsSideBySideGiveEachWholeSeriesSum) {
    for (const PassCase& c : kPassCases) {
        CalcZb calc;
        calc.setM_nDataNum(c.dataNum);
        const Series a = sampleSeries(c);
        const Series b = sampleSeries({c.count, c.dataNum, 0, c.block, c.len});
        Series wholeA = a, wholeB = b;
        calc.SUM({{&wholeA, &a}, {&wholeB, &b}}, c.len);

        const int history = std::max(c.len, 1);
        BlockSeries inA(history, c.block), inB(history, c.block), outA(history, c.block), outB(history, c.block);
        RunningSum sumA(calc, c.len), sumB(calc, c.len);
        Series blocksA(a.size()), blocksB(b.size());
        for (int begin = 0; begin < c.count; begin += c.block) {
            const int end = std::min(c.count, begin + c.block);
            for (BlockSeries* s : {&inA, &inB, &outA, &outB}) s->startBlock(begin);
            for (int i = begin; i < end; ++i) inA[i] = a[i], inB[i] = b[i];
            RunningSum::blocks<2>({&sumA, &sumB}, {&outA, &outB}, {&inA, &inB}, begin, end);
            for (int i = begin; i < end; ++i) blocksA[i] = outA[i], blocksB[i] = outB[i];
        }
        expectSame(wholeA, blocksA, describe("first of two sums", c));
        expectSame(wholeB, blocksB, describe("second of two sums", c));
    }
}

}  // namespace
}  // namespace etrade
