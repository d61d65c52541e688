// Feeds arbitrary answer bodies to the combined single-stock decoder under a few periods
// and breed words, and checks that the parts hold no more records than the body can.
#include "quote/CombDataCodec.h"
#include "support/HarnessParams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using etrade::CombDataCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    etrade::CombDataResult dict;
    CombDataCodec::decode(body, 1, dict, harness::kCombPeriods[pick % 7], harness::kCombBreeds[(pick / 7) % 6],
                          [](std::string_view, std::int32_t setcode) { return setcode; });
    const std::size_t n = body.size();
    if (dict.ZST && dict.ZST->size() * CombDataCodec::kMinuteSize > n) std::abort();
    if (dict.FXT && dict.FXT->size() * CombDataCodec::kBarSize > n) std::abort();
    if (dict.TICK && dict.TICK->size() * CombDataCodec::kTickSize > n) std::abort();
    if (dict.GBBQ && dict.GBBQ->size() * CombDataCodec::kCapitalSize > n) std::abort();
    if (dict.CWSJ && n < CombDataCodec::kFinanceSize) std::abort();
    if (dict.FXT && !dict.FXTOFFSET) std::abort();
    return 0;
}
