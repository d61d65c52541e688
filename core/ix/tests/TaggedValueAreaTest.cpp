/*
 * Checks the buffer layout and the limits that CPolymer and CVariantData share through
 * TaggedValueArea. Byte 0 holds the item count, then come 5-byte directory entries of key and
 * 32-bit length, then the values back to back in entry order. The directory has room for a
 * multiple of four entries and at least four, so an empty container takes 1 + 4 * 5 = 21 bytes.
 * The container works inside a buffer the test owns, which lets the tests compare raw bytes with
 * what the methods report.
 */
#include "ix/CPolymer.h"
#include "ix/CVariantData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The empty fixture exists to run each typed test once per container type.
template <class T>
class TaggedContainer : public ::testing::Test {};
using ContainerTypes = ::testing::Types<CPolymer, CVariantData>;
TYPED_TEST_SUITE(TaggedContainer, ContainerTypes);

std::string Value(const TaggedValueArea& c, BYTE key) {
  const long n = c.GetItemLen(key);
  // A negative length means no such key, while 0 is a stored empty value; the marker text keeps
  // the two apart.
  if (n < 0) return "<absent>";
  return std::string(reinterpret_cast<const char*>(c.GetItemPtr(key)), static_cast<size_t>(n));
}

TYPED_TEST(TaggedContainer, AttachesOnlyBuffersThatHoldAContainer) {
  std::vector<BYTE> small(20, 0xAA);
  TypeParam c;
  // 20 bytes are one short of the empty layout, and the failed attach leaves c refusing SetItem
  // too.
  EXPECT_FALSE(c.Create(small.data(), 20, 0));
  EXPECT_FALSE(c.SetItem(1, "x", 1));
  std::vector<BYTE> buffer(21, 0xAA);
  ASSERT_TRUE(c.Create(buffer.data(), 21, 0));
  EXPECT_EQ(c.GetDataLen(), 21u);
  // A used length of 0 asks for a new container, so the 0xAA filling must be gone.
  EXPECT_EQ(buffer, std::vector<BYTE>(21, 0));
  // The used length 21 is larger than the buffer length 20.
  EXPECT_FALSE(c.Create(buffer.data(), 20, 21));

  // A built container re-attaches at exactly its used length, not one byte more or less.
  std::vector<BYTE> big(100, 0);
  ASSERT_TRUE(c.Create(big.data(), 100, 0));
  ASSERT_TRUE(c.SetItem(7, "abc", 3));
  ASSERT_TRUE(c.SetItem(9, "de", 2));
  const DWORD used = c.GetDataLen();
  // 21 bytes of count and directory, then 3 + 2 bytes of values.
  EXPECT_EQ(used, 26u);
  TypeParam again;
  EXPECT_TRUE(again.Create(big.data(), 100, used));
  EXPECT_EQ(Value(again, 9), "de");
  EXPECT_FALSE(TypeParam().Create(big.data(), 100, used - 1));
  EXPECT_FALSE(TypeParam().Create(big.data(), 100, used + 1));

  // Hostile directories: a huge length, lengths that add past the used length, a count whose
  // directory alone does not fit.
  struct Case {
    std::vector<BYTE> bytes;
  };
  std::vector<BYTE> huge(21, 0);
  huge[0] = 1;
  huge[1] = 1;
  std::memset(&huge[2], 0xFF, 4);
  std::vector<BYTE> wrap(26, 0);
  wrap[0] = 2;
  // In 32 bits these lengths add up to 5, and 21 + 5 is exactly the 26 bytes given. A sum that
  // wraps would therefore accept the directory.
  const DWORD halves[2] = {0x80000000u, 0x80000005u};
  wrap[1] = 1;
  std::memcpy(&wrap[2], &halves[0], 4);
  wrap[6] = 2;
  std::memcpy(&wrap[7], &halves[1], 4);
  std::vector<BYTE> count(30, 0);
  // 200 entries need 1 + 200 * 5 = 1,001 bytes, far past the 30 present.
  count[0] = 200;
  for (auto* bytes : {&huge, &wrap, &count}) {
    EXPECT_FALSE(
        TypeParam().Create(bytes->data(), static_cast<DWORD>(bytes->size()), static_cast<DWORD>(bytes->size())));
  }
}

TYPED_TEST(TaggedContainer, DirectoryGrowsAndShrinksFourEntriesAtATime) {
  std::vector<BYTE> buffer(2000, 0);
  TypeParam c;
  ASSERT_TRUE(c.Create(buffer.data(), 2000, 0));
  for (BYTE key = 1; key <= 5; ++key) ASSERT_TRUE(c.SetItem(key, &key, 1));
  // The fifth key doubles the directory to 8 entries: 1 + 40 + 5 values is 46.
  EXPECT_EQ(c.GetDataLen(), 46u);
  EXPECT_EQ(buffer[0], 5);
  EXPECT_EQ(buffer[41], 1);  // values start after 8 directory entries
  ASSERT_TRUE(c.RemoveItem(3));
  // Four items fit 4 entries again: 1 + 20 + 4 is 25, and the values move back to offset 21.
  EXPECT_EQ(c.GetDataLen(), 25u);
  for (BYTE key : {1, 2, 4, 5}) EXPECT_EQ(Value(c, key), std::string(1, static_cast<char>(key)));
  EXPECT_EQ(Value(c, 3), "<absent>");
  EXPECT_FALSE(c.RemoveItem(3));
  EXPECT_EQ(buffer[21], 1);
  EXPECT_EQ(buffer[24], 5);
  TypeParam again;
  EXPECT_TRUE(again.Create(buffer.data(), 2000, 25));
}

TYPED_TEST(TaggedContainer, ReplacingMovesLaterValuesAndKeepsOrder) {
  std::vector<BYTE> buffer(64, 0);
  TypeParam c;
  ASSERT_TRUE(c.Create(buffer.data(), 64, 0));
  ASSERT_TRUE(c.SetItem(1, "aa", 2));
  ASSERT_TRUE(c.SetItem(2, "bb", 2));
  ASSERT_TRUE(c.SetItem(3, "cc", 2));
  ASSERT_TRUE(c.SetItem(2, "BBBBB", 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[21]), 9), "aaBBBBBcc");
  int index = -1;
  // The result is the offset inside the value area: 2 bytes for key 1 and 5 for key 2 come first.
  EXPECT_EQ(c.FindItem(3, &index), 7);
  EXPECT_EQ(index, 2);
  ASSERT_TRUE(c.SetItem(2, nullptr, 0));
  EXPECT_EQ(c.GetItemLen(2), 0);
  EXPECT_TRUE(c.HasItem(2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[21]), 4), "aacc");
  // A value that does not fit is refused and nothing changes.
  const std::vector<BYTE> before = buffer;
  const std::string large(42, 'z');
  EXPECT_FALSE(c.SetItem(1, large.data(), 42));  // 25 - 2 + 42 > 64
  EXPECT_FALSE(c.SetItem(9, large.data(), 40));  // 25 + 40 > 64
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(c.GetDataLen(), 25u);
}

TYPED_TEST(TaggedContainer, HoldsAtMost255Keys) {
  std::vector<BYTE> buffer(4000, 0);
  TypeParam c;
  ASSERT_TRUE(c.Create(buffer.data(), 4000, 0));
  for (int key = 0; key < 255; ++key) ASSERT_TRUE(c.SetItem(static_cast<BYTE>(key), "v", 1)) << key;
  // 255 items round up to 256 entries, so the values begin at 1 + 1,280 = 1,281.
  EXPECT_EQ(c.GetDataLen(), 1u + 5 * 256 + 255);
  EXPECT_EQ(c.GetItemPtr(0), buffer.data() + 1281);
  // The count is a single byte and cannot record a 256th item.
  EXPECT_FALSE(c.SetItem(255, "v", 1));
  ASSERT_TRUE(c.RemoveItem(254));
  ASSERT_TRUE(c.RemoveItem(253));
  EXPECT_EQ(c.GetItemPtr(0), buffer.data() + 1281);  // 253 items still need 256 entries
  ASSERT_TRUE(c.RemoveItem(252));
  // 252 is a multiple of four, so the directory drops its last block and the values start at
  // 1,261.
  EXPECT_EQ(c.GetItemPtr(0), buffer.data() + 1 + 5 * 252);
}

TYPED_TEST(TaggedContainer, CopiesOutAndStoresTexts) {
  std::vector<BYTE> buffer(64, 0);
  TypeParam c;
  ASSERT_TRUE(c.Create(buffer.data(), 64, 0));
  ASSERT_TRUE(c.SetItem(4, "abcd", 4));
  char dest[8];
  std::memset(dest, 'x', sizeof dest);
  // A destination that is too small gets zeros instead of part of the value.
  EXPECT_EQ(c.GetItem(4, dest, 3), -1);
  EXPECT_EQ(std::string(dest, 3), std::string(3, '\0'));
  EXPECT_EQ(c.GetItem(4, dest, 4), 4);
  EXPECT_EQ(std::string(dest, 4), "abcd");
  EXPECT_EQ(c.GetItem(5, dest, 8), -1);

  // The stored size 4 includes the NUL, so three letters remain; a source length of -1 takes the
  // text up to its own end.
  ASSERT_TRUE(c.SetString(6, 4, "ABCDEF", -1));
  EXPECT_EQ(Value(c, 6), std::string("ABC\0", 4));
  // A stored size of -1 fits the value to the text: two letters are taken and a NUL is added.
  ASSERT_TRUE(c.SetString(7, -1, "hello", 2));
  EXPECT_EQ(Value(c, 7), std::string("he\0", 3));

  // A value taken from the container itself survives the move it causes.
  ASSERT_TRUE(c.SetItem(8, c.GetItemPtr(4), 4));
  EXPECT_EQ(Value(c, 8), "abcd");
  TAGGEDRESERVATION reservation{};
  const DWORD usedBefore = c.GetDataLen();
  ASSERT_TRUE(c.SetItem(9, "zz", 2, &reservation));
  EXPECT_EQ(*reservation.pdwUsed, usedBefore + 20 + 2);  // the fifth key grows the directory
  EXPECT_EQ(reservation.pData, c.GetItemPtr(9));
  EXPECT_EQ(reservation.dwLength, 2u);
  // 21 + 4 + 4 + 3 + 4 = 36 bytes were used, which leaves 28 of 64; the reservation reports the
  // room before the new item and its directory growth.
  EXPECT_EQ(reservation.dwRoomBefore, 64 - usedBefore);
}

}  // namespace
