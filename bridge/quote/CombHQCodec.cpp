/*
 * Builds two kinds of quote request and decodes the answer they share into a table with a header
 * row. One table of columns drives both directions: requests turn column names into bits of two
 * 32-bit masks, and the decoder turns the answer's masks back into columns. The width of an answer
 * row therefore depends on how many known columns its masks select. The decoder needs nothing from
 * the request, because the answer carries its own masks.
 */
#include "bridge/quote/CombHQCodec.h"

#include "bridge/quote/QuoteBody.h"

#include <array>
#include <cstring>
#include <string_view>

namespace bridge::quote {
namespace {

// The order of the entries is part of the format: Decode takes the values of a row in table order,
// so entries must stay sorted by mask and then by bit. A new column belongs at its bit's place,
// not at the end. The request name and the header name can differ, as for "HYZF", which is titled
// "HYZAF".
constexpr std::array<CombHQColumn, 46> kCombColumns{{
    {"CLOSE", nullptr, 1, 0, true, "CLOSE"},
    {"OPEN", nullptr, 1, 1, true, "OPEN"},
    {"MAX", nullptr, 1, 2, true, "MAX"},
    {"MIN", nullptr, 1, 3, true, "MIN"},
    {"NOW", nullptr, 1, 4, true, "NOW"},
    {"VOL", nullptr, 1, 5, false, "VOL"},
    {"LB", nullptr, 1, 6, true, "LB"},
    {"AMOUNT", nullptr, 1, 7, true, "AMOUNT"},
    {"INSIDE", nullptr, 1, 8, true, "INSIDE"},
    {"OUTSIDE", nullptr, 1, 9, true, "OUTSIDE"},
    {"ZGB", nullptr, 1, 10, true, "ZGB"},
    {"ACTIVECAPITAL", nullptr, 1, 11, true, "ACTIVECAPITAL"},
    {"MGSY", nullptr, 1, 12, true, "MGSY"},
    {"MGJZC", nullptr, 1, 13, true, "MGJZC"},
    {"LEAD", "WFSY", 1, 14, true, "LEAD"},
    {"ZSZ", nullptr, 1, 15, true, "ZSZ"},
    {"SYL", nullptr, 1, 16, true, "SYL"},
    {"BUYP1", nullptr, 1, 17, true, "BUYP1"},
    {"SELLP1", nullptr, 1, 18, true, "SELLP1"},
    {"HqDate", nullptr, 1, 19, false, "HqDate"},
    {"HqTime", nullptr, 1, 20, false, "HqTime"},
    {"PreVolInStock", nullptr, 1, 21, false, "PreVolInStock"},
    {"VolInStock", nullptr, 1, 22, false, "VolInStock"},
    {"ClearPrice", nullptr, 1, 23, true, "ClearPrice"},
    {"BUYV1", nullptr, 1, 24, false, "BUYV1"},
    {"SELLV1", nullptr, 1, 25, false, "SELLV1"},
    {"NOWVOL", nullptr, 1, 26, false, "NOWVOL"},
    {"HSL", nullptr, 1, 27, true, "HSL"},
    {"BELONGHY", nullptr, 1, 28, false, "BELONGHY"},
    {"HYZF", nullptr, 1, 29, true, "HYZAF"},
    {"FLAG", nullptr, 1, 30, false, "FLAG"},
    {"XSFLAG", nullptr, 1, 31, false, "XSFLAG"},
    {"ZTPRICE", nullptr, 2, 0, true, "ZTPRICE"},
    {"DTPRICE", nullptr, 2, 1, true, "DTPRICE"},
    {"DELAYMIN", nullptr, 2, 2, false, "DELAYMIN"},
    {"PREVOL", nullptr, 2, 3, false, "PREVOL"},
    {"YIELD", nullptr, 2, 4, true, "YIELD"},
    {"ZANGSU", nullptr, 2, 5, true, "ZANGSU"},
    {"INOUT", nullptr, 2, 8, true, "INOUT"},
    {"SPECTYPE", nullptr, 2, 11, false, "SPECTYPE"},
    {"INOUTHB", nullptr, 2, 24, true, "INOUTHB"},
    {"WTB", nullptr, 2, 25, true, "WTB"},
    {"20ZF", nullptr, 2, 27, true, "20ZF"},
    {"THISYEARZF", nullptr, 2, 28, true, "THISYEARZF"},
    {"ZTSTATUS1", nullptr, 2, 30, false, "ZTSTATUS1"},
    {"ZTSTATUS2", nullptr, 2, 31, false, "ZTSTATUS2"},
}};

// Each selected column adds 4 bytes to this fixed part, whether it is a float or an integer.
constexpr std::size_t kCombEntryFixed = 68;  // market 2, code 22, name 44

// Sets the bits of the names in `names` that belong to `mask`.
void SetColumnBits(QuoteBody& body, std::size_t maskOffset, int mask, const Value::Array* names) {
    if (!names) return;
    for (const Value& name : *names) {
        const std::string* text = name.text();
        // Elements that are not text are passed over, and so are names the table does not know;
        // neither makes the request fail.
        if (!text) continue;
        for (const CombHQColumn& column : kCombColumns) {
            // A name counts only in the list for its own mask. "ZTPRICE" belongs to mask 2, so
            // putting it in "WantCol" sets no bit.
            if (column.mask != mask) continue;
            if (*text == column.request || (column.alias && *text == column.alias)) body.setBit(maskOffset, column.bit);
        }
    }
}

bool ColumnPresent(const CombHQColumn& column, std::uint32_t mask1, std::uint32_t mask2) {
    const std::uint32_t mask = column.mask == 1 ? mask1 : mask2;
    // The shift is done on an unsigned value, so bit 31 is tested like the others.
    return (mask >> column.bit) & 1u;
}

}  // namespace

std::span<const CombHQColumn> CombHQCodec::Columns() { return kCombColumns; }

std::optional<Value::Bytes> CombHQCodec::BuildComb(const Value& request) {
    const QuoteArgs args(request);
    const Value::Array* secu = args.array("Secu");
    // A list that is too long is refused as a whole rather than cut, so a caller does not get
    // quotes for just a part of it.
    if (!secu || secu->empty() || secu->size() > kMaxSecurities) return std::nullopt;
    const std::size_t n = secu->size();
    // The body grows with the list: a 24-byte head and 24 bytes for each security, which is 72
    // bytes for two and 1944 for the limit of 80.
    QuoteBody body(24 + 24 * n);
    body.u16(0, kCombReq);
    body.u16(22, static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const QuoteArgs item((*secu)[i]);
        body.u16(24 + 24 * i, static_cast<std::uint16_t>(item.integer("ZQSETCODE")));
        // The code follows the two-byte set code, so entry 1 has its set code at 48 and its code
        // at 50.
        body.text(26 + 24 * i, 22, item.text("ZQCODE"));
    }
    // The masks sit at offsets 2 and 6 here but at 25 and 29 in BuildMulti; the bit numbers within
    // them are the same.
    SetColumnBits(body, 2, 1, args.array("WantCol"));
    SetColumnBits(body, 6, 2, args.array("WantCol2"));
    return body.take();
}

Value::Bytes CombHQCodec::BuildMulti(const Value& request) {
    const QuoteArgs args(request);
    QuoteBody body(45);
    body.u16(0, kMultiReq);
    body.u16(2, static_cast<std::uint16_t>(args.integer("SetDomain")));
    body.text(4, 11, args.text("SubCode"));
    body.u16(15, static_cast<std::uint16_t>(args.integer("ColType")));
    body.u32(17, static_cast<std::uint32_t>(args.integer("Startxh")));
    body.u16(21, static_cast<std::uint16_t>(args.integer("WantNum")));
    body.u16(23, static_cast<std::uint16_t>(args.integer("SortType")));
    SetColumnBits(body, 25, 1, args.array("WantCol"));
    SetColumnBits(body, 29, 2, args.array("WantCol2"));
    // This flag is the last byte of the 45-byte body, apart from the other fields, which end with
    // the second mask at 32.
    body.u8(44, static_cast<std::uint8_t>(args.integer("NoGGT")));
    return body.take();
}

Value::Array CombHQCodec::Decode(std::span<const std::uint8_t> data) {
    const QuoteAnswer answer(data);
    const auto mask1 = answer.at<std::uint32_t>(0);
    const auto mask2 = answer.at<std::uint32_t>(4);
    // The answer's columns, found once for all its rows.
    std::array<const CombHQColumn*, kCombColumns.size()> present{};
    // Each table entry is added at most once, so this count cannot pass the size of the array.
    std::size_t columns = 0;
    for (const CombHQColumn& column : kCombColumns)
        if (ColumnPresent(column, mask1, mask2)) present[columns++] = &column;

    // If the masks select just CLOSE and NOW, mask 1 is 17, columns is 2 and an entry takes 68 + 8
    // = 76 bytes. The NOW value is then at offset 72 of the entry, although its bit is 4: values
    // are packed without gaps for unselected columns.
    const std::size_t entrySize = kCombEntryFixed + 4 * columns;
    const std::size_t entries = answer.whole(26, entrySize, answer.at<std::int16_t>(24));
    Value::Array header{Value("ZQSETCODE"), Value("ZQCODE"), Value("ZQNAME")};
    // Without entries the header keeps its three fixed titles and the selected columns are not
    // named.
    if (entries > 0) {
        header.reserve(3 + columns);
        for (std::size_t c = 0; c < columns; ++c) header.emplace_back(present[c]->header);
    }
    Value::Array result;
    result.reserve(entries + 1);
    result.emplace_back(std::move(header));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = 26 + i * entrySize;
        // The row is filled in place inside the result, and the reference is taken anew in each
        // pass.
        Value::Array& row = *result.emplace_back(Value::Array()).array();
        row.reserve(3 + columns);
        row.emplace_back(static_cast<int>(answer.at<std::int16_t>(at)));
        row.emplace_back(answer.text(at + 2, 22));
        row.emplace_back(answer.text(at + 24, 44));
        const std::size_t values = at + kCombEntryFixed;
        for (std::size_t c = 0; c < columns; ++c) {
            // Both kinds are 4 bytes wide, so the table's flag alone decides how the bytes are
            // read; a wrong flag would give a wrong number without shifting the later columns.
            if (present[c]->isFloat) {
                row.emplace_back(static_cast<double>(answer.at<float>(values + 4 * c)));
            } else {
                row.emplace_back(static_cast<int>(answer.at<std::int32_t>(values + 4 * c)));
            }
        }
    }
    return result;
}

}  // namespace bridge::quote
