// The quote pairs' answer decoders on the bridge: a combined-quote answer of 80 securities
// with all 46 columns, and a K-line answer of 10,000 rows, each decoded into the answer
// values the caller receives. The baseline decodes the same bytes, with the same bounds
// checks, into plain structs (texts kept as their raw bytes): the least any decoder does.
// Each answer is timed once more through the bridge's own answer method, from the answer
// dictionary the drain hands it to the caller's callback, with the values freed after it.
#include "bridge/SessionMgrBridge.h"
#include "bridge/quote/ChartCodec.h"
#include "bridge/quote/CombHQCodec.h"

#include "foundation/Bytes.h"
#include "foundation/Clock.h"
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TextCodec.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSecurities = 80;
constexpr int kColumns = 46;
// Has to stay within 32,767, because the answer carries the row count as a signed 16-bit number.
constexpr int kKLineRows = 10000;

// Lowest byte first: Put(out, 0x0102, 2) appends 02 01. n may be at most 8, the width of v.
void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A field of fixed width: longer text is cut, shorter text is filled with zeros. "600000" in 22
// bytes is followed by 16 zeros.
void PutText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// The header takes 4 + 4 + 16 + 2 = 26 bytes and each security 2 + 22 + 44 + 4 * 46 = 252, so 80
// of them make 20,186 bytes. PlainComb reads at these offsets, so both change together.
std::vector<std::uint8_t> CombAnswer() {
    std::vector<std::uint8_t> out;
    // All 32 bits of the first mask are set; with the 14 of the second that gives the 46 columns
    // written per security.
    Put(out, 0xffffffffu, 4);
    Put(out, 0xdb00093fu, 4);  // the 14 known columns of the second mask
    PutText(out, "", 16);
    Put(out, kSecurities, 2);
    for (int i = 0; i < kSecurities; ++i) {
        Put(out, i % 2, 2);
        PutText(out, std::to_string(600000 + i), 22);
        PutText(out, "\xc6\xd6\xb7\xa2\xd2\xf8\xd0\xd0", 44);  // four GBK characters
        for (int c = 0; c < kColumns; ++c) Put(out, 0x41200000u + static_cast<std::uint32_t>(c), 4);
    }
    return out;
}

// The header is 33 bytes with the row count at offset 27, and a row is 36 bytes, so the whole
// answer has 360,033. PlainKLine depends on the same offsets.
std::vector<std::uint8_t> KLineAnswer() {
    std::vector<std::uint8_t> out;
    Put(out, 1, 2);
    PutText(out, "600000", 22);
    Put(out, 4, 2);
    Put(out, 0, 1);
    Put(out, kKLineRows, 2);
    Put(out, 0, 4);
    for (int i = 0; i < kKLineRows; ++i) {
        // A rising number that makes each row different, not a calendar date: row 31 gets
        // 20000132.
        Put(out, 20000101 + static_cast<std::uint32_t>(i), 4);
        Put(out, 0, 4);
        // 0x41200000 is the bit pattern of the float 10.0, and adding f moves to the next
        // representable values, so the five prices differ slightly.
        for (int f = 0; f < 5; ++f) Put(out, 0x41200000u + static_cast<std::uint32_t>(f), 4);
        Put(out, 1000 + static_cast<std::uint32_t>(i), 4);
        Put(out, 0, 4);
    }
    return out;
}

struct PlainCombRow {
    std::int16_t market = 0;
    std::string code, name;
    // Held inside the row, so the columns need no allocation of their own.
    std::array<std::uint32_t, kColumns> values{};
};

std::vector<PlainCombRow> PlainComb(const std::vector<std::uint8_t>& body) {
    const platform::ByteReader r(body);
    // Each set bit stands for one column of 4 bytes. Bits of the second mask outside the known
    // ones are ignored, or the record size below would come out too large.
    const std::size_t columns =
        std::popcount(r.at<std::uint32_t>(0)) + std::popcount(r.at<std::uint32_t>(4) & 0xdb00093fu);
    // 68 is the market, code and name: 2 + 22 + 44. With 46 columns the record has 252 bytes.
    const std::size_t size = 68 + 4 * columns;
    // The count announced at offset 24 goes through wholeRecords, and the vector gets the size
    // that comes back, so the loop doesn't rely on the announced number alone.
    const std::size_t count = r.wholeRecords(26, size, r.at<std::int16_t>(24));
    std::vector<PlainCombRow> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 26 + i * size;
        rows[i].market = r.at<std::int16_t>(at);
        rows[i].code = platform::FixedField::read(r.sub(at + 2, 22));
        rows[i].name = platform::FixedField::read(r.sub(at + 24, 44));
        // The masks allow 32 + 14 = 46 columns at most; the second condition guards the array
        // should the mask be widened. Columns the answer lacks stay 0.
        for (std::size_t c = 0; c < columns && c < kColumns; ++c)
            rows[i].values[c] = r.at<std::uint32_t>(at + 68 + 4 * c);
    }
    return rows;
}

struct PlainKLineRow {
    std::int32_t ymd, second;
    float open, high, low, close, amount;
    std::int32_t volume;
    float settle;
};

std::vector<PlainKLineRow> PlainKLine(const std::vector<std::uint8_t>& body) {
    const platform::ByteReader r(body);
    const std::size_t count = r.wholeRecords(33, 36, r.at<std::int16_t>(27));
    std::vector<PlainKLineRow> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 33 + 36 * i;
        // Fields are read one by one at their offsets, in the order the struct declares them, so
        // reordering its members would mix up the values.
        rows[i] = {r.at<std::int32_t>(at), r.at<std::int32_t>(at + 4),  r.at<float>(at + 8),
                   r.at<float>(at + 12),   r.at<float>(at + 16),        r.at<float>(at + 20),
                   r.at<float>(at + 24),   r.at<std::int32_t>(at + 28), r.at<float>(at + 32)};
    }
    return rows;
}

void BM_CombHQValues(benchmark::State& state) {
    // Built once outside the loop, so making the bytes isn't timed.
    const std::vector<std::uint8_t> body = CombAnswer();
    for (auto _ : state) {
        bridge::Value::Array rows = bridge::quote::CombHQCodec::Decode(body);
        // The decoded array has one element more than there are securities, 81 here. The check
        // keeps a decoder that drops rows from passing as a fast one.
        if (rows.size() != kSecurities + 1) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CombHQValues)->Unit(benchmark::kMicrosecond);

void BM_CombHQPlain(benchmark::State& state) {
    const std::vector<std::uint8_t> body = CombAnswer();
    for (auto _ : state) {
        // The rows are local to the iteration, so freeing them is timed, as it is for the decoder
        // this is compared with.
        std::vector<PlainCombRow> rows = PlainComb(body);
        if (rows.size() != kSecurities) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_CombHQPlain)->Unit(benchmark::kMicrosecond);

void BM_KLineValues(benchmark::State& state) {
    const std::vector<std::uint8_t> body = KLineAnswer();
    for (auto _ : state) {
        bridge::Value out = bridge::quote::ChartCodec::DecodeKLine(body);
        if (out.find("list")->array()->size() != kKLineRows) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_KLineValues)->Unit(benchmark::kMicrosecond);

void BM_KLinePlain(benchmark::State& state) {
    const std::vector<std::uint8_t> body = KLineAnswer();
    for (auto _ : state) {
        std::vector<PlainKLineRow> rows = PlainKLine(body);
        if (rows.size() != kKLineRows) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_KLinePlain)->Unit(benchmark::kMicrosecond);

// The bridge with no session: its answer methods need none.
class AnswerMethods {
public:
    // The answer dictionary as the drain builds it, with `body` under "KEY_DATA".
    static bridge::Value Answer(const std::vector<std::uint8_t>& body) {
        // Made once before timing starts, so the dictionary's own cost stays out of the result.
        bridge::ValueMap answer;
        answer.set("ERR_TYPE", 0);
        answer.set("ERR_CODE", 0);
        answer.set("ERR_INFO", "");
        answer.set("KEY_DATA", bridge::Value(bridge::Value::Bytes(body)));
        return bridge::Value(std::move(answer));
    }
    // A callback that counts the rows of the decoded value `rowsOf` finds.
    bridge::SessionCallParam Callback(std::function<std::size_t(const bridge::Value&)> rowsOf) {
        // The callback writes to rows through this, so the object must outlive it and may not
        // move. rowsOf is moved into the lambda, which keeps its own state.
        return bridge::SessionCallParam(
            bridge::WeakReceiver(owner_),
            [this, rowsOf = std::move(rowsOf)](const bridge::Value& answer, const bridge::Value&) {
                const bridge::Value* data = answer.find("KEY_DATA");
                // Without data the count becomes 0, so the result of an earlier iteration can't
                // hide a failed one.
                rows = data ? rowsOf(*data) : 0;
            });
    }
    bridge::SessionMgrBridge& bridge() { return bridge_; }
    std::size_t rows = 0;

private:
    SessionMgr holder_{SessionMgr::Deps{nullptr, [](const std::function<void()>&) {}, {}, [] {}}};
    platform::MainLoop loop_{std::make_shared<platform::FakeClock>()};
    platform::NotificationCenter center_;
    // Takes the addresses of the three members above, so they must be declared first, to be built
    // before the bridge and destroyed after it.
    bridge::SessionMgrBridge bridge_{
        bridge::SessionMgrBridge::Deps{&holder_, &loop_, &center_, [](qor::mobile::IAppCore&) {}}};
    std::shared_ptr<int> owner_ = std::make_shared<int>(0);
};

void BM_CombHQAnswerMethod(benchmark::State& state) {
    AnswerMethods methods;
    const bridge::Value answer = AnswerMethods::Answer(CombAnswer());
    // A value that isn't an array counts as 0 rows, which the check in the loop turns into an
    // error.
    const bridge::SessionCallParam callback =
        methods.Callback([](const bridge::Value& data) { return data.array() ? data.array()->size() : 0; });
    for (auto _ : state) {
        methods.bridge().OnCombHQRecive(answer, callback);
        // Reads rows straight after the call, so this holds only if the method runs the callback
        // before it returns.
        if (methods.rows != kSecurities + 1) state.SkipWithError("rows lost");
    }
}
BENCHMARK(BM_CombHQAnswerMethod)->Unit(benchmark::kMicrosecond);

void BM_KLineAnswerMethod(benchmark::State& state) {
    AnswerMethods methods;
    const bridge::Value answer = AnswerMethods::Answer(KLineAnswer());
    // The K-line value is a dictionary with its rows under "list"; a missing or differently typed
    // list counts as 0.
    const bridge::SessionCallParam callback = methods.Callback([](const bridge::Value& data) {
        const bridge::Value* list = data.find("list");
        return list && list->array() ? list->array()->size() : 0;
    });
    for (auto _ : state) {
        methods.bridge().OnGetFXTInfoRecive(answer, callback);
        if (methods.rows != kKLineRows) state.SkipWithError("rows lost");
    }
}
BENCHMARK(BM_KLineAnswerMethod)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each plain decoder serves two rows, once against the codec alone and once against the whole
    // answer method, so the gap between them shows what the bridge adds.
    return benchratio::runWithRatios(
        argc, argv,
        {{"Combined quote, 80 x 46 cells", "BM_CombHQValues", "BM_CombHQPlain", 10.0},
         {"K-line, 10,000 rows", "BM_KLineValues", "BM_KLinePlain", 20.0},
         {"Combined quote, bridge's answer method", "BM_CombHQAnswerMethod", "BM_CombHQPlain", 10.0},
         {"K-line, bridge's answer method", "BM_KLineAnswerMethod", "BM_KLinePlain", 20.0}});
}
