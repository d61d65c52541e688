// The tick-by-tick reply: a binary answer of request 4646 turned into a JSON text. The
// decoder must stay inside the bytes, give only whole items, and its text must parse back.
#include "bridge/ValueJson.h"
#include "bridge/quote/TickJsonCodec.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using bridge::quote::TickJsonCodec;
    const bridge::Value object = TickJsonCodec::Decode(std::span<const std::uint8_t>(data, size));
    if (const bridge::Value* items = object.find("listItemArray")) {
        const std::size_t room = size > 35 ? (size - 35) / 14 : 0;
        if (items->array()->size() > room) std::abort();
    }
    if (!bridge::ValueJson::parse(TickJsonCodec::Text(object))) std::abort();
    return 0;
}
