/*
 * Checks that ByteWriter and ByteReader agree on layout and that reads outside the data give zero
 * or nothing. Sequential reads share a position and a failure state that sticks, while reads by
 * offset touch neither, so a caller may probe anywhere without spoiling the sequence.
 */
#include "foundation/Bytes.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Bytes, WriterAndReaderAgreeOnBothByteOrders) {
    Bytes b;
    ByteWriter w(b);
    w.u8(0xAB);
    w.u16le(0x1234);
    w.u16be(0x1234);
    w.u32le(0xDEADBEEF);
    w.u32be(0xDEADBEEF);
    w.u64le(0x0102030405060708ULL);
    w.f32le(1.5f);
    w.f64le(-2.25);
    w.bytes("xy");
    // A writer and reader with the same swapped order would still pass the round trip, so the raw
    // bytes are checked too: 34 12 from b[1], then 12 34 from b[3].
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(b[3], 0x12);

    ByteReader r(b);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u16be(), 0x1234);
    EXPECT_EQ(r.i32le(), static_cast<int32_t>(0xDEADBEEF));
    EXPECT_EQ(r.u32be(), 0xDEADBEEFu);
    EXPECT_EQ(r.u64le(), 0x0102030405060708ULL);
    EXPECT_EQ(r.f32le(), 1.5f);
    EXPECT_EQ(r.f64le(), -2.25);
    EXPECT_EQ(toString(r.take(2)), "xy");
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(Bytes, ReadPastEndFailsAndSticks) {
    const Bytes b{1, 2, 3};
    ByteReader r(b);
    EXPECT_EQ(r.u16le(), 0x0201);
    // Four bytes are wanted and one is left, so the position stays at 2.
    EXPECT_EQ(r.u32le(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.position(), 2u);
    EXPECT_EQ(r.u8(), 0) << "stays failed even where a byte remains";
    EXPECT_TRUE(r.take(SIZE_MAX).empty());
}

TEST(Bytes, OffsetReadsAreZeroPastTheEndAndLeaveTheSequenceAlone) {
    const Bytes b{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0xC0, 0x3F};
    ByteReader r(b);
    struct Case {
        uint64_t offset;
        int32_t want;
    } cases[] = {
        {0, 0x04030201},
        {4, 0x3FC00000},
        {5, 0},  // one byte short
        {8, 0},  // at the end
        {UINT64_MAX - 1, 0},  // offset + size would wrap
    };
    for (const Case& c : cases) EXPECT_EQ(r.at<int32_t>(c.offset), c.want) << c.offset;
    EXPECT_EQ(r.at<float>(4), 1.5f);
    EXPECT_EQ(r.at<int16_t>(6), 0x3FC0);
    EXPECT_TRUE(r.sub(7, 2).empty());
    EXPECT_EQ(r.sub(6, 2).size(), 2u);
    EXPECT_TRUE(r.ok()) << "offset reads never fail the sequence";
    EXPECT_EQ(r.position(), 0u);
    // Six bytes remain from offset 2, enough for two records of 3 though five are asked for. A
    // start past the end or a negative count gives none.
    EXPECT_EQ(r.wholeRecords(2, 3, 5), 2u);
    EXPECT_EQ(r.wholeRecords(9, 1, 5), 0u);
    EXPECT_EQ(r.wholeRecords(0, 1, -1), 0u);
}
