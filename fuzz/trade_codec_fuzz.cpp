// Feeds arbitrary bytes to the trade wire formats: the answer stream in pieces chosen by
// the input, and every decoding of an answer packet with flags and raw length taken from
// the input. Nothing may crash or allocate beyond the caps.
#include "tradewire/TradeAnswerFrame.h"
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeGbText.h"
#include "tradewire/TradePacketKey.h"
#include "tradewire/TradeRequestFrame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const std::uint8_t compressed = data[0] % 3;
    const std::uint8_t encrypted = data[1] % 3;
    std::int32_t rawLength = 0;
    std::memcpy(&rawLength, data + 2, 4);
    data += 6;
    size -= 6;
    static const etrade::TradePacketKey key = etrade::TradePacketKey::makeKeyFromString("fuzz");

    etrade::TradeAnswerAssembler answers;
    etrade::TradeRequestReader requests;
    std::size_t step = size > 0 ? data[0] % 64 + 1 : 1;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = std::min(step, size - at);
        answers.feed(data + at, n);
        requests.feed(data + at, n);
        etrade::TradeAnswerAssembler::Answer out;
        etrade::TradeAnswerAssembler::Status s;
        while ((s = answers.next(out)) == etrade::TradeAnswerAssembler::Status::Complete) {
            if (out.packet.size() > static_cast<std::size_t>(etrade::TradeAnswerAssembler::kMaxContentLength))
                std::abort();
            etrade::TradeBodyCodec::decodeAnswerText(out.packet, static_cast<std::int8_t>(compressed),
                                                     static_cast<std::int8_t>(encrypted), out.rawLength.value_or(0),
                                                     key);
        }
        if (s == etrade::TradeAnswerAssembler::Status::Refused) answers.reset();
        while (requests.next()) {}
        step = step * 5 % 61 + 1;
    }

    std::span<const std::uint8_t> whole(data, size);
    etrade::TradeBodyCodec::decodeAnswerText(whole, static_cast<std::int8_t>(compressed),
                                             static_cast<std::int8_t>(encrypted), rawLength, key);
    etrade::TradeBodyCodec::getDecrypt(whole, 0, key, rawLength, rawLength);
    std::vector<std::uint8_t> copy(data, data + size);
    etrade::TradeGbText::cleanHalfCharacter(copy.data(), copy.size());
    // 0xFF neither leads nor trails a pair, so none survives the cleaning.
    for (std::uint8_t b : copy)
        if (b == 0xFF) std::abort();
    return 0;
}
