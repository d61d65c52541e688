/*
 * Packs the request for one security and unpacks the answer, whose layout depends on its own head.
 * Head bytes 0 to 4 say which blocks follow and byte 5 gives the number of levels. Decode keeps a
 * single cursor that starts behind the 96-byte head and moves over each announced block, so the
 * blocks must be taken in head order and the levels last. The field tables hold offsets relative
 * to the start of their block.
 */
#include "bridge/quote/HQInfoCodec.h"

#include "bridge/quote/QuoteBody.h"

#include <array>

namespace bridge::quote {
namespace {

using T = QuoteField::Type;

constexpr std::uint64_t kHQInfoFirstBlock = 96;
// Full sizes on the wire, which the cursor moves by. They are larger than the part the field
// tables read: the ext block takes 80 bytes though its last field ends at 46.
constexpr std::uint64_t kHQBlockSize = 120, kExtBlockSize = 80, kStatBlockSize = 240, kCwBlockSize = 240,
                        kSkippedBlockSize = 240, kLevelSize = 20;

// Bytes 53 to 81 and 114 to 119 of the block are not read. The fields are packed without
// alignment, for example an I32 at 82.
constexpr QuoteField kHQBlock[] = {
    {"HQDate", 0, T::I32},
    {"HQTime", 4, T::I32},
    {"ItemNum", 8, T::I32},
    {"Close", 12, T::F32},
    {"Open", 16, T::F32},
    {"Max", 20, T::F32},
    {"Min", 24, T::F32},
    {"Now", 28, T::F32},
    {"Lead", 32, T::F32},
    {"Volume", 36, T::I32},
    {"Amount", 40, T::F32},
    {"Inside", 44, T::I32},
    {"Outside", 48, T::I32},
    {"InOutFlag", 52, T::U8},
    {"CJBS", 82, T::I32},
    {"LB", 86, T::F32},
    {"HSL", 90, T::F32},
    {"Average", 94, T::F32},
    {"BuyAvp", 98, T::F32},
    {"SellAvp", 102, T::F32},
    {"TotalBuyv", 106, T::I32},
    {"TotalSellv", 110, T::I32},
    // The same bytes again, as the call-auction fields that share them.
    {"Cas_HintPx", 98, T::F32},
    {"Cas_LowerPx", 102, T::F32},
    {"Cas_UpperPx", 106, T::F32},
    {"Cas_ImbVol", 110, T::F32},
};

constexpr QuoteField kExtBlock[] = {
    {"ZTPrice", 0, T::F32}, {"DTPrice", 4, T::F32}, {"ZGB", 8, T::F32},       {"LTGB", 12, T::F32},
    {"MGSY", 16, T::F32},   {"MGJZC", 20, T::F32},  {"MGGX", 24, T::F32},     {"ZSZ", 28, T::F32},
    {"SYL", 32, T::F32},    {"Addr", 36, T::I16},   {"BelongHY", 38, T::I32}, {"HYZF", 42, T::F32},
};

// The order is the wire layout, since CwBlock gives each name the next four bytes from offset 22:
// "LDZC", the fifth, lies at 22 + 4 * 4 = 38. Moving or removing a name shifts the values of those
// behind it.
constexpr const char* kCwFloats[] = {"BG",   "HG",    "MGSY2", "ZZC",  "LDZC", "GDZC",  "WXZC",  "GDRS", "LDFZ",
                                     "CPFZ", "ZBGJJ", "JZC",   "YYSR", "YYCB", "YSZK",  "YYLR",  "TZSY", "JYXJL",
                                     "ZXJL", "CH",    "LYZE",  "SHLY", "JLY",  "WFPLY", "MGJZC2"};

// One level carries both sides, the buy half in bytes 0 to 9 and the sell half in 10 to 19.
constexpr QuoteField kLevel[] = {
    {"BuyP", 0, T::F32},   {"BuyV", 4, T::I32},   {"BuySeatNum", 8, T::U16},
    {"SellP", 10, T::F32}, {"SellV", 14, T::I32}, {"SellSeatNum", 18, T::U16},
};

// Sixteen signed 16-bit values as four rows of four.
Value Grid(const QuoteAnswer& answer, std::uint64_t at) {
    Value::Array rows;
    for (int r = 0; r < 4; ++r) {
        Value::Array row;
        // Row by row, two bytes a cell: row 2, column 1 is value 9 and lies 18 bytes in. The whole
        // grid takes 32 bytes.
        for (int c = 0; c < 4; ++c) row.emplace_back(static_cast<int>(answer.at<std::int16_t>(at + 2 * (4 * r + c))));
        rows.emplace_back(std::move(row));
    }
    return Value(std::move(rows));
}

// Two halves of the same shape, 44 bytes each: a sum, a grid of 32 bytes and two floats. The
// second starts at 44 and fills the keys ending in "Day".
ValueMap StatBlock(const QuoteAnswer& answer, std::uint64_t at) {
    ValueMap out;
    out.set("AmoSum", ReadField(answer, at, T::F32));
    out.set("Amo", Grid(answer, at + 4));
    out.set("ZF", ReadField(answer, at + 36, T::F32));
    out.set("HSL", ReadField(answer, at + 40, T::F32));
    out.set("AmoSumDay", ReadField(answer, at + 44, T::F32));
    out.set("AmoDay", Grid(answer, at + 48));
    out.set("ZFDay", ReadField(answer, at + 80, T::F32));
    out.set("HSLDay", ReadField(answer, at + 84, T::F32));
    return out;
}

ValueMap CwBlock(const QuoteAnswer& answer, std::uint64_t at) {
    static constexpr QuoteField kHead[] = {{"LTGB", 0, T::F32},      {"ZGB", 4, T::F32},   {"Addr", 8, T::I16},
                                           {"BelongHY", 10, T::I32}, {"GXRQ", 14, T::I32}, {"Start", 18, T::I32}};
    ValueMap out;
    ReadFields(answer, at, kHead, out);
    std::uint64_t offset = at + 22;
    for (const char* key : kCwFloats) {
        out.set(key, ReadField(answer, offset, T::F32));
        offset += 4;
    }
    return out;
}

}  // namespace

// Numbers are cut to the width of their field, so a flag of 256 would go out as 0; callers should
// pass 0 or 1.
Value::Bytes HQInfoCodec::Build(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(42);
    body.u16(0, kReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("ZQSETCODE")));
    body.text(4, 22, args.text("ZQCODE"));
    body.u8(26, static_cast<std::uint8_t>(args.integer("HasHQinfo")));
    body.u8(27, static_cast<std::uint8_t>(args.integer("HasExtinfo")));
    body.u8(28, static_cast<std::uint8_t>(args.integer("HasStatinfo")));
    body.u8(29, static_cast<std::uint8_t>(args.integer("HasCwinfo")));
    body.u8(31, static_cast<std::uint8_t>(args.integer("Bspnum")));
    body.u32(34, static_cast<std::uint32_t>(args.integer("StatParam")));
    return body.take();
}

Value HQInfoCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    ValueMap out;
    if (answer.fits(8, 2)) out.set("Setcode", ReadField(answer, 8, T::I16));
    if (answer.fits(76, 1)) out.set("XSFlag", ReadField(answer, 76, T::I8));
    if (std::string code = answer.text(10, 22); !code.empty()) out.set("Code", std::move(code));
    if (std::string name = answer.text(32, 44); !name.empty()) out.set("Name", std::move(name));

    std::uint64_t at = kHQInfoFirstBlock;
    // Handles one announced block. A block that is not announced takes no room and leaves the
    // cursor alone. With only the first two flags set, HQInfo lies at 96, ExtInfo at 216 and the
    // levels at 296.
    const auto block = [&](std::uint64_t headByte, std::uint64_t size, const char* key, auto decode) {
        if (!answer.at<std::uint8_t>(headByte)) return;
        if (answer.fits(at, size) && key) out.set(key, Value(decode(at)));
        // Moves on even when the block was cut short. The cursor then lies past the end, so no
        // later block can fit and bytes of the broken block are not mistaken for the next one.
        at += size;
    };
    block(0, kHQBlockSize, "HQInfo", [&](std::uint64_t base) {
        ValueMap m;
        ReadFields(answer, base, kHQBlock, m);
        return m;
    });
    block(1, kExtBlockSize, "ExtInfo", [&](std::uint64_t base) {
        ValueMap m;
        ReadFields(answer, base, kExtBlock, m);
        return m;
    });
    block(2, kStatBlockSize, "StatInfo", [&](std::uint64_t base) { return StatBlock(answer, base); });
    block(3, kCwBlockSize, "CwInfo", [&](std::uint64_t base) { return CwBlock(answer, base); });
    // The null key means the block is stepped over without being decoded; leaving this call out
    // would make the levels start 240 bytes too early.
    block(4, kSkippedBlockSize, nullptr, [](std::uint64_t) { return ValueMap(); });

    Value::Array levels;
    // A block that was cut short leaves the cursor beyond the body, and the size check then gives
    // no levels.
    const std::size_t count = at <= answer.size() ? answer.whole(at, kLevelSize, answer.at<std::int8_t>(5)) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        ValueMap level;
        ReadFields(answer, at + i * kLevelSize, kLevel, level);
        levels.emplace_back(std::move(level));
    }
    if (!levels.empty()) out.set("BspInfo", Value(std::move(levels)));
    return Value(std::move(out));
}

}  // namespace bridge::quote
