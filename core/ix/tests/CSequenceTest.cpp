/*
 * Checks CSequence, a cursor over a caller's buffer that writes and reads raw bytes,
 * NUL-terminated strings and blocks led by a two-byte or one-byte length, and then CByteStream,
 * which differs in a few points. Writers reserve a length slot, add the content and fill the slot
 * when the block ends. A refused write raises the overflow flag, which Attach clears, while a
 * refused read leaves the position where it was. Most buffers are tiny, so that the limits fall on
 * exact bytes.
 */
#include "ix/CByteStream.h"
#include "ix/CSequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Raw bytes may fill 9 of 10 bytes, while a string may use the last one for its NUL. A null string
// is written as an empty one, a single NUL.
TEST(CSequence, WritesKeepOneByteOfRoomForRawBytes) {
  BYTE buffer[10] = {};
  const std::string nine(9, 'a');
  CSequence seq(buffer, 10, 0);
  EXPECT_FALSE(seq.WriteBytes("0123456789", 10));
  EXPECT_TRUE(seq.IsOverflow());
  EXPECT_EQ(seq.GetPosition(), 0u);
  seq.Attach(buffer, 10, 0);
  EXPECT_FALSE(seq.IsOverflow());
  EXPECT_TRUE(seq.WriteBytes(nine.data(), 9));
  EXPECT_EQ(seq.GetLength(), 9u);
  seq.Attach(buffer, 10, 0);
  EXPECT_TRUE(seq.WriteString(nine.c_str()));
  EXPECT_EQ(seq.GetPosition(), 10u);
  EXPECT_EQ(buffer[9], 0);
  seq.Attach(buffer, 10, 0);
  EXPECT_FALSE(seq.WriteString("0123456789"));
  EXPECT_TRUE(seq.IsOverflow());
  seq.Attach(buffer, 10, 0);
  EXPECT_TRUE(seq.WriteString(nullptr));
  EXPECT_EQ(seq.GetPosition(), 1u);
}

TEST(CSequence, BlocksReserveTheirLengthAndFillItLater) {
  BYTE buffer[10] = {};
  CSequence seq(buffer, 10, 0);
  ASSERT_TRUE(seq.Skip(8));
  // The two-byte length follows the raw byte rule: 8 + 2 would fill the buffer and is refused, 7 +
  // 2 leaves one byte free. The returned slot is the offset of the length.
  EXPECT_EQ(seq.BeginBlock(), SEQ_NO_SLOT);
  EXPECT_TRUE(seq.IsOverflow());
  seq.Attach(buffer, 10, 0);
  ASSERT_TRUE(seq.Skip(7));
  EXPECT_EQ(seq.BeginBlock(), 7u);
  EXPECT_EQ(seq.GetLength(), 9u);

  std::vector<BYTE> big(400, 0);
  const std::vector<BYTE> bytes(300, 'x');
  seq.Attach(big.data(), 400, 0);
  DWORD slot = seq.BeginByteBlock();
  ASSERT_TRUE(seq.WriteBytes(bytes.data(), 300));
  // A one-byte length holds at most 255, so 300 bytes are found too long only when the block ends,
  // after they have been written.
  EXPECT_FALSE(seq.EndByteBlock(slot));
  EXPECT_TRUE(seq.IsOverflow());
  seq.Attach(big.data(), 400, 0);
  slot = seq.BeginByteBlock();
  ASSERT_TRUE(seq.WriteBytes(bytes.data(), 255));
  EXPECT_TRUE(seq.EndByteBlock(slot));
  EXPECT_EQ(big[0], 255);
  EXPECT_FALSE(seq.IsOverflow());
  EXPECT_FALSE(seq.EndBlock(seq.GetPosition()));  // a slot after the position

  // Nested blocks: the outer length counts the inner block whole.
  seq.Attach(big.data(), 400, 0);
  const DWORD outer = seq.BeginBlock();
  const DWORD inner = seq.BeginBlock();
  ASSERT_TRUE(seq.WriteString("ab"));
  ASSERT_TRUE(seq.EndBlock(inner));
  ASSERT_TRUE(seq.WriteByteBlock("xyz", 3));
  ASSERT_TRUE(seq.EndBlock(outer));
  // The inner block holds 3 bytes, a, b and the NUL. The outer one counts 2 + 3 for the inner
  // block and 1 + 3 for the byte block, which gives 9. Lengths are stored low byte first.
  const BYTE expected[] = {9, 0, 3, 0, 'a', 'b', 0, 3, 'x', 'y', 'z'};
  EXPECT_EQ(std::vector<BYTE>(big.begin(), big.begin() + 11), std::vector<BYTE>(expected, expected + 11));
  EXPECT_EQ(seq.GetLength(), 11u);
  EXPECT_FALSE(seq.WriteByteBlock(bytes.data(), 256));
  EXPECT_TRUE(seq.IsOverflow());
}

TEST(CSequence, ReadsStopAtTheBufferAndLeaveThePositionOnFailure) {
  BYTE buffer[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0, 2, 0, 'h', 'i', 0, 0, 1, 'z'};
  CSequence seq(buffer, sizeof buffer, sizeof buffer);
  char small[4];
  // The copy is cut to three characters and a NUL, but the position moves past the whole source
  // string, to 8.
  ASSERT_TRUE(seq.ReadString(small, 4));
  EXPECT_STREQ(small, "ABC");
  EXPECT_EQ(seq.GetPosition(), 8u);
  CSequence block;
  ASSERT_TRUE(seq.ReadBlock(block));
  // The sub-sequence is bounded by its block, so reading from it cannot run into the data that
  // follows.
  EXPECT_EQ(block.GetCapacity(), 2u);
  char two[2];
  EXPECT_FALSE(block.ReadBytes(two, 3));
  EXPECT_TRUE(block.ReadBytes(two, 2));
  EXPECT_EQ(std::string(two, 2), "hi");
  EXPECT_FALSE(block.ReadBytes(two, 1));
  const BYTE* data = buffer;
  DWORD length = 99;
  ASSERT_TRUE(seq.ReadBlockPtr(&data, &length));
  // An empty two-byte block yields a null pointer and still moves past its length.
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(seq.GetPosition(), 14u);
  char one[1];
  DWORD got = 0;
  ASSERT_TRUE(seq.ReadByteBlockCopy(one, 1, &got));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(one[0], 'z');
  EXPECT_FALSE(seq.ReadBytes(one, 1));
  EXPECT_FALSE(seq.ReadString(small, 4));
  EXPECT_EQ(seq.GetPosition(), 16u);

  // Lengths that point past the buffer, strings without their NUL.
  BYTE bad[] = {9, 1, 'a', 'b'};
  CSequence hostile(bad, sizeof bad, sizeof bad);
  CSequence sub;
  EXPECT_FALSE(hostile.ReadBlock(sub));
  EXPECT_FALSE(hostile.ReadBlockPtr(&data, &length));
  char dest[16];
  EXPECT_FALSE(hostile.ReadBlockCopy(dest, sizeof dest, &got));
  EXPECT_EQ(hostile.GetPosition(), 0u);
  EXPECT_FALSE(hostile.ReadString(dest, sizeof dest));
  LPCSTR text = nullptr;
  EXPECT_FALSE(hostile.ReadStringPtr(&text));
  // On failure the pointer is set to an empty string, not to null.
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(hostile.IsOverflow());
  EXPECT_FALSE(hostile.ReadByteBlockPtr(&data, &length));
  EXPECT_FALSE(hostile.ReadByteBlockCopy(dest, sizeof dest, &got));
  EXPECT_EQ(hostile.GetPosition(), 0u);
}

TEST(CSequence, BlockCopiesNeedRoom) {
  BYTE buffer[] = {3, 0, 'a', 'b', 'c', 0, 0};
  CSequence seq(buffer, sizeof buffer, sizeof buffer);
  char dest[3];
  DWORD got = 0;
  EXPECT_FALSE(seq.ReadBlockCopy(dest, 2, &got));
  EXPECT_FALSE(seq.ReadBlockCopy(nullptr, 3, &got));
  EXPECT_EQ(seq.GetPosition(), 0u);
  ASSERT_TRUE(seq.ReadBlockCopy(dest, 3, &got));
  EXPECT_EQ(std::string(dest, 3), "abc");
  LPCSTR text = nullptr;
  ASSERT_TRUE(seq.ReadStringPtr(&text));
  EXPECT_STREQ(text, "");
  const BYTE* data = nullptr;
  DWORD length = 9;
  ASSERT_TRUE(seq.ReadByteBlockPtr(&data, &length));
  // Unlike the two-byte form, an empty byte block yields a pointer to the place after its length.
  // Here that is one past the buffer, so it must not be dereferenced.
  EXPECT_EQ(data, buffer + 7);
  EXPECT_EQ(length, 0u);
}

TEST(CSequence, WrittenBlocksReadBack) {
  BYTE buffer[64] = {};
  CSequence writer(buffer, sizeof buffer, 0);
  ASSERT_TRUE(writer.WriteBlock("payload", 7));
  ASSERT_TRUE(writer.WriteString("tail"));
  CSequence reader(buffer, writer.GetLength(), writer.GetLength());
  CSequence sub;
  ASSERT_TRUE(reader.ReadBlock(sub));
  char text[16];
  EXPECT_FALSE(sub.ReadBytes(text, 8));
  ASSERT_TRUE(sub.ReadBytes(text, 7));
  EXPECT_EQ(std::string(text, 7), "payload");
  LPCSTR tail = nullptr;
  ASSERT_TRUE(reader.ReadStringPtr(&tail));
  EXPECT_STREQ(tail, "tail");
}

TEST(CByteStream, KeepsItsTwoDifferences) {
  BYTE buffer[16] = {};
  CByteStream stream(buffer, sizeof buffer, 0);
  ASSERT_TRUE(stream.WriteBlock("ab", 2));
  EXPECT_EQ(stream.GetPosition(), 4u);
  // The length stays 0 while the position advances, so the written size has to be taken from
  // GetPosition.
  EXPECT_EQ(stream.GetLength(), 0u);
  ASSERT_TRUE(stream.WriteByteBlock("c", 1));
  EXPECT_EQ(stream.GetLength(), 0u);
  EXPECT_FALSE(stream.EndBlock(stream.GetPosition()));
  EXPECT_FALSE(stream.IsOverflow());
  EXPECT_FALSE(stream.WriteBytes(buffer, 16));
  EXPECT_TRUE(stream.IsOverflow());

  CByteStream reader(buffer, sizeof buffer, sizeof buffer);
  char dest[4];
  DWORD got = 0;
  ASSERT_TRUE(reader.ReadBlockCopy(dest, sizeof dest, &got));
  EXPECT_EQ(std::string(dest, got), "ab");
  ASSERT_TRUE(reader.ReadByteBlockCopy(dest, sizeof dest, &got));
  EXPECT_EQ(std::string(dest, got), "c");
}

}  // namespace
