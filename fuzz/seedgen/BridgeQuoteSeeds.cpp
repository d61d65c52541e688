// Seeds of the quote pairs' decoders: one well-formed answer per decoder (its first byte picks
// the decoder) and the tick-by-tick reply with items.
#include <cstdint>
#include <string>

#include "seedgen/SeedRegistry.h"

namespace seedgen {

namespace {

// Little-endian fields appended one after another.
class QuoteSeed {
public:
    // The value is cut to its low eight bits, and each writer returns the builder so that fields
    // chain in wire order.
    QuoteSeed& u8(unsigned v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    QuoteSeed& u16(unsigned v) { return u8(v & 0xff).u8((v >> 8) & 0xff); }
    QuoteSeed& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    // Writes exactly width bytes: a longer text is cut and a shorter one is filled with zeros, so
    // "00700" at width 22 gives 5 characters and 17 zeros.
    QuoteSeed& text(const std::string& t, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < t.size() ? static_cast<uint8_t>(t[i]) : 0);
        return *this;
    }
    QuoteSeed& zeros(size_t n) { return text("", n); }
    const Seed& bytes() const { return bytes_; }

private:
    Seed bytes_;
};

Seed CombSeed() {
    QuoteSeed s;
    s.u32(0x10 | 0x20).u32(1u << 8).zeros(16).u16(2);
    for (int i = 0; i < 2; ++i) s.u16(1).text("600000", 22).text("\xd6\xd0", 44).u32(0x41200000).u32(100).u32(7);
    return s.bytes();
}

Seed HQInfoSeed() {
    QuoteSeed s;
    s.u8(1).u8(1).u8(1).u8(1).u8(1).u8(2).zeros(2).u16(1).text("600000", 22).text("PFYH", 44).u8(2).zeros(19);
    s.zeros(120 + 80 + 240 + 240 + 240).zeros(40);
    return s.bytes();
}

Seed TickSeed(unsigned market) {
    QuoteSeed s;
    s.u16(market).text("00700", 22).u32(20260105).u8(1).u16(2).u32(0).u32(2);
    for (int i = 0; i < 2; ++i) s.u32(93000).u32(0x41200000).u32(5).u32(1).u16(0x0201);
    return s.bytes();
}

// The items are built first because their size, here 1 + 7 + 3 + 1 + 4 = 16, goes into the two
// bytes ahead of them.
Seed SymbolSeed() {
    QuoteSeed items;
    items.u8(1).text("600000", 7).text("\xd6\xd0", 3).text("", 1).zeros(4);
    QuoteSeed s;
    s.u8(1).u8(0).u16(static_cast<unsigned>(items.bytes().size()));
    for (uint8_t b : items.bytes()) s.u8(b);
    return s.bytes();
}

Seed DeepWarnSeed() {
    QuoteSeed s;
    // This number must match the records of the loop below; three of 32 bytes each, with the 2
    // bytes here and the 5 of the closing text, make 103.
    s.u16(3);
    for (unsigned type : {1u, 20u, 11u}) {
        s.u16(1).text("600000", 7).u16(type).u16(1).zeros(2).u8(0).u32(0x3f800000).u32(0x42c80000).u32(0).zeros(1);
        s.u8(9).u16(3107);
    }
    s.text("A,B,C", 5);
    return s.bytes();
}

// Builds a zeroed head, puts the count into it at countAt and appends that many rows. The count is
// written by unchecked index, so countAt + countWidth must not exceed head.
Seed RowsSeed(size_t head, unsigned count, size_t countAt, size_t countWidth, size_t row) {
    QuoteSeed s;
    s.zeros(head);
    Seed bytes = s.bytes();
    // Low byte first: a count of 2 over four bytes becomes 2, 0, 0, 0. Widths above 4 would shift
    // past the size of the count.
    for (size_t i = 0; i < countWidth; ++i) bytes[countAt + i] = static_cast<uint8_t>(count >> (8 * i));
    // Only the added bytes take 0x31, the head keeps its own. A head of 10 with two rows of 76
    // ends at 162 bytes, and a count of 0 adds nothing.
    bytes.resize(head + row * count, 0x31);
    return bytes;
}

Seed OptionSeed() {
    const std::string text = "0,600000,1,000001,2";
    QuoteSeed s;
    s.u16(0).u16(static_cast<unsigned>(text.size())).text(text, text.size());
    return s.bytes();
}

Seed TickJsonSeed(unsigned items) {
    QuoteSeed s;
    // The head takes 35 bytes and each item 14, so two items give 63.
    s.u16(1).text("600000", 22).u32(99).zeros(5).u16(items);
    for (unsigned i = 0; i < items; ++i) s.u32(93000 + i).u32(1050).u32(7).u8(0).u8(0xff);
    return s.bytes();
}

}  // namespace

void AddBridgeQuoteSeeds(SeedRegistry& registry) {
    registry.Add("bridge_quote_fuzz", [](Seeds& s) {
        s.Add(0, CombSeed());
        s.Add(1, HQInfoSeed());
        s.Add(2, TickSeed(31));
        s.Add(2, TickSeed(1));
        s.Add(3, RowsSeed(10, 2, 0, 2, 76));
        s.Add(4, SymbolSeed());
        s.Add(5, CombSeed());
        s.Add(6, RowsSeed(36, 2, 32, 2, 11));
        s.Add(7, RowsSeed(30, 3, 28, 2, 2));
        s.Add(8, DeepWarnSeed());
        s.Add(9, DeepWarnSeed());
        s.Add(10, RowsSeed(8, 2, 6, 2, 30));
        s.Add(11, QuoteSeed().u16(1).text("600000", 22).u8(1).u16(4).text("tip", 4).bytes());
        s.Add(12, RowsSeed(1306, 0, 24, 1, 0));
        s.Add(13, RowsSeed(28, 2, 24, 4, 128));
        s.Add(14, RowsSeed(35, 3, 33, 2, 18));
        s.Add(15, RowsSeed(33, 3, 27, 2, 36));
        s.Add(16, QuoteSeed().u8(1).u8(2).text("BK01", 19).u16(1).u32(4).text("<a/>", 4).bytes());
        s.Add(17, RowsSeed(2, 2, 0, 2, 24));
        s.Add(18, RowsSeed(2, 3, 0, 2, 4));
        s.Add(19, RowsSeed(6, 2, 4, 2, 74));
        s.Add(20, OptionSeed());
    });
    registry.Add("bridge_tick_json_fuzz", [](Seeds& s) {
        s.Add(TickJsonSeed(0));
        s.Add(TickJsonSeed(2));
        // Shorter than the 35-byte head that TickJsonSeed writes.
        s.Add(std::string(20, '\x01'));
    });
}

}  // namespace seedgen
