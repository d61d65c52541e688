/*
 * Checks the packed item list of CTcParameterSet, both as raw bytes and through its typed reads. A
 * typical test fills a set with the setters, then compares the walk over its items, the used
 * length or the values read back with figures worked out by hand. Used and Ids supply the first
 * two views. The used length includes a six-byte terminator, so an empty set already counts 6.
 * Once a change has overflowed, the set refuses later ones, which is why table-driven cases build
 * a fresh set per pass. The last test sends a set through CIXCommon and compares the row text.
 */
#include "tcapi/CTcParameterSet.h"

#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "tcapi/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies the used bytes, terminator included, so that a later change to the set cannot alter a
// snapshot taken before it. An empty set has no first item but still a used length of 6; the
// static zero block stands in for the null pointer and must hold at least that many bytes.
std::vector<BYTE> Used(const CTcParameterSet& set) {
  const BYTE* p = set.GetFirstItem();
  static const BYTE kEmpty[6] = {};
  if (!p) p = kEmpty;
  return std::vector<BYTE>(p, p + set.GetUsedLength());
}

// Walks the items in stored order, not by id. GetNextItem advances pos itself and returns false at
// the terminator, or at once when pos is null, so an empty set gives an empty list.
std::vector<WORD> Ids(const CTcParameterSet& set) {
  std::vector<WORD> ids;
  const BYTE* pos = set.GetFirstItem();
  WORD wID = 0;
  while (set.GetNextItem(&wID, pos)) ids.push_back(wID);
  return ids;
}

TEST(CTcParameterSet, EmptySetHasOnlyItsTerminator) {
  CTcParameterSet set;
  EXPECT_EQ(set.GetUsedLength(), 6u);
  EXPECT_EQ(set.GetFirstItem(), nullptr);
  const BYTE* pos = nullptr;
  // A nonzero start value, and a null position, as GetFirstItem gives for an empty set: the walk
  // must simply end.
  WORD wID = 7;
  EXPECT_FALSE(set.GetNextItem(&wID, pos));
  EXPECT_FALSE(set.IsOverflow());
}

TEST(CTcParameterSet, ItemsArePackedLittleEndianAndEndInSixZeroBytes) {
  CTcParameterSet set;
  ASSERT_TRUE(set.SetLong(0x0107, -2));
  ASSERT_TRUE(set.SetString(9, "ab", true));
  const BYTE bytes[] = {1, 2};
  ASSERT_TRUE(set.SetBytes(10, bytes, 2, false, 1));
  // An item is a six-byte header and its value: type, flag byte, id and value length, the last two
  // as low byte first. Bit 0 of the flag byte is the secure flag and the 7-bit value sits above
  // it, so 1 is stored as 2. Text counts its closing zero, which makes "ab" three bytes long.
  const std::vector<BYTE> expected = {4, 0, 7,  1, 4, 0, 0xFE, 0xFF, 0xFF, 0xFF,  // long, id 0x107
                                      5, 1, 9,  0, 3, 0, 'a',  'b',  0,  // text with the secure flag
                                      6, 2, 10, 0, 2, 0, 1,    2,  // bytes with the 7-bit value 1 in bit 9
                                      0, 0, 0,  0, 0, 0};
  EXPECT_EQ(Used(set), expected);
  EXPECT_EQ(Ids(set), (std::vector<WORD>{0x107, 9, 10}));
}

// One change applied to the same three-item set. nUsedDelta is the expected growth in bytes,
// negative when the set shrinks, and ids is the expected order afterwards.
struct ChangeCase {
  const char* name;
  std::function<bool(CTcParameterSet&)> change;
  int nUsedDelta;
  std::vector<WORD> ids;
};

TEST(CTcParameterSet, ReplacementKeepsThePlaceAndRemovalCloses) {
  // The starting items take 7 bytes (byte), 10 (long) and 8 (text "x"). Replacing the long by a
  // byte gives 7 - 10 = -3; "123456" needs 6 + 7 = 13 bytes with its closing zero, so +3. Removal
  // takes the header away too: -10 for the long, and -7 for item 1 through type 0.
  const std::vector<ChangeCase> cases = {
      {"long by byte", [](CTcParameterSet& s) { return s.SetByte(2, 9); }, -3, {1, 2, 3}},
      {"long by longer text", [](CTcParameterSet& s) { return s.SetString(2, "123456"); }, 3, {1, 2, 3}},
      {"new id at the end", [](CTcParameterSet& s) { return s.SetDword(4, 1); }, 10, {1, 2, 3, 4}},
      {"remove the middle", [](CTcParameterSet& s) { return s.Remove(2), true; }, -10, {1, 3}},
      {"remove an absent id", [](CTcParameterSet& s) { return s.Remove(8), true; }, 0, {1, 2, 3}},
      {"type 0 removes", [](CTcParameterSet& s) { return s.SetItem(0, false, 0, 1, nullptr, 0); }, -7, {2, 3}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTcParameterSet set;
    ASSERT_TRUE(set.SetByte(1, 7));
    ASSERT_TRUE(set.SetLong(2, 1000));
    ASSERT_TRUE(set.SetString(3, "x"));
    const DWORD dwBefore = set.GetUsedLength();
    ASSERT_TRUE(c.change(set));
    // Both lengths are unsigned, so they are cast before the subtraction to let a shrinking set
    // give a negative difference.
    EXPECT_EQ(static_cast<int>(set.GetUsedLength()) - static_cast<int>(dwBefore), c.nUsedDelta);
    EXPECT_EQ(Ids(set), c.ids);
    // The neighbours keep their values wherever the changed item moved them.
    char text[8];
    EXPECT_STREQ(set.GetString(3, text, sizeof(text), "gone"), "x");
    const std::vector<BYTE> used = Used(set);
    // The terminator has to move with the end of the list, whichever way the change shifted it.
    EXPECT_EQ(std::vector<BYTE>(used.end() - 6, used.end()), std::vector<BYTE>(6, 0));
  }
}

TEST(CTcParameterSet, OverflowAtTheLimitIsStickyUntilANullCopy) {
  // Longer than the largest length passed below (65536 + 4083 = 69619), so even a set that copied
  // the full length would read inside this vector.
  const std::vector<BYTE> big(70000, 0x5A);
  struct Case {
    DWORD dwLength;
    bool bFits;
  };
  // 6 (terminator) + 6 (header) + value: 4,083 bytes bring the used length to 4,095.
  const Case cases[] = {{4083, true}, {4084, false}, {65546, false}, {65536 + 4083, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dwLength);
    CTcParameterSet set;
    EXPECT_EQ(set.SetBytes(1, big.data(), c.dwLength, false, 0), c.bFits);
    EXPECT_EQ(set.IsOverflow(), !c.bFits);
    EXPECT_EQ(set.GetUsedLength(), c.bFits ? 4095u : 6u);
  }

  CTcParameterSet set;
  ASSERT_TRUE(set.SetBytes(1, big.data(), 4000, false, 0));
  ASSERT_TRUE(set.SetByte(2, 1));
  const std::vector<BYTE> before = Used(set);
  // The set holds 6 + 4006 + 7 = 4019 bytes. Going from 4000 to 4077 adds 77 and gives 4096, one
  // over the limit, although item 1 alone would still fit. The refusal must leave the old bytes
  // untouched.
  EXPECT_FALSE(set.SetBytes(1, big.data(), 4077, false, 0));  // a replacement that grows too far
  EXPECT_TRUE(set.IsOverflow());
  EXPECT_EQ(Used(set), before);
  // After an overflow even a small item that has room is refused, and Remove changes nothing.
  EXPECT_FALSE(set.SetByte(3, 1));
  set.Remove(2);
  EXPECT_EQ(Used(set), before);
  // Reset drops the items but keeps the overflow state, so an emptied set still refuses new ones.
  set.Reset();
  EXPECT_EQ(set.GetUsedLength(), 6u);
  EXPECT_TRUE(set.IsOverflow());
  EXPECT_FALSE(set.SetByte(3, 1));

  CTcParameterSet copy;
  // The overflow state travels with a copy. Copying from null is what clears it and makes the set
  // writable again.
  copy.CopyFrom(&set);
  EXPECT_TRUE(copy.IsOverflow());
  copy.CopyFrom(nullptr);
  EXPECT_FALSE(copy.IsOverflow());
  EXPECT_TRUE(copy.SetByte(3, 1));
}

TEST(CTcParameterSet, AValueTakenFromTheSetItselfIsCopiedWhole) {
  CTcParameterSet set;
  ASSERT_TRUE(set.SetString(1, "x"));
  ASSERT_TRUE(set.SetString(2, "second value"));
  const BYTE* pValue = nullptr;
  ASSERT_NE(set.FindItem(2, &pValue), nullptr);
  // Growing item 1 moves item 2, whose bytes are the new value.
  ASSERT_TRUE(set.SetString(1, reinterpret_cast<const char*>(pValue)));
  char text[32];
  EXPECT_STREQ(set.GetString(1, text, sizeof(text), nullptr), "second value");
  EXPECT_STREQ(set.GetString(2, text, sizeof(text), nullptr), "second value");
}

TEST(CTcParameterSet, TypedReadsConvertByItemType) {
  CommaLocale comma;  // the decimal reads must not follow it
  CTcParameterSet set;
  const BYTE raw[] = {9, 8};
  ASSERT_TRUE(set.SetByte(1, 200));
  ASSERT_TRUE(set.SetItem(CTcParameterSet::kInt, false, 0, 2, "\xFE\xFF\xFF\xFF", 4));
  ASSERT_TRUE(set.SetDword(3, 0xFFFFFF05u));
  ASSERT_TRUE(set.SetLong(4, -300));
  ASSERT_TRUE(set.SetString(5, "2.5"));
  ASSERT_TRUE(set.SetString(6, " -17.75e1xyz"));
  ASSERT_TRUE(set.SetString(7, "300"));
  ASSERT_TRUE(set.SetBytes(8, raw, 2, false, 0));
  ASSERT_TRUE(set.SetString(9, "abc"));
  struct Case {
    WORD wID;
    BYTE cByte;
    LONG nLong;
    double dDouble;
    const char* pszText;
  };
  // Rows 3 and 6 show the reads differ by target: 0xFFFFFF05 is unsigned as a double but -251 as a
  // long and as text, and " -17.75e1xyz" stops at the point for a long yet takes the exponent for
  // a double. Byte reads keep the low eight bits, so 300 becomes 44.
  const Case cases[] = {
      {1, 200, 200, 200.0, "200"},
      {2, 0xFE, -2, -2.0, "-2"},
      {3, 0x05, static_cast<LONG>(0xFFFFFF05u), 4294967045.0, "-251"},
      {4, static_cast<BYTE>(-300 & 0xFF), -300, -300.0, "-300"},
      {5, 2, 2, 2.5, "2.5"},
      {6, static_cast<BYTE>(-17), -17, -177.5, " -17.75e1xyz"},
      {7, 44, 300, 300.0, "300"},
      {8, 0, 0, 0.0, ""},
      {9, 0, 0, 0.0, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wID);
    // The defaults 99 and "dflt" must not appear here. An item that is present but cannot be
    // converted reads as zero, and a bytes item reads as empty text; the default is for an absent
    // id.
    EXPECT_EQ(set.GetByte(c.wID, 99), c.cByte);
    EXPECT_EQ(set.GetLong(c.wID, 99), c.nLong);
    EXPECT_DOUBLE_EQ(set.GetDouble(c.wID, 99), c.dDouble);
    char text[32];
    EXPECT_STREQ(set.GetString(c.wID, text, sizeof(text), "dflt"), c.pszText);
    BYTE cRead = 77;
    EXPECT_TRUE(set.ReadByte(c.wID, &cRead));
    EXPECT_EQ(cRead, c.cByte);
  }
  char text[32];
  // GetStringAt counts positions from zero, so 4 is the fifth item, the one with id 5.
  EXPECT_STREQ(set.GetStringAt(4, text, sizeof(text), nullptr), "2.5");
  BYTE cRead = 77;
  EXPECT_FALSE(set.ReadByte(50, &cRead));
  // A failed ReadByte leaves the caller's variable as it was.
  EXPECT_EQ(cRead, 77);
  EXPECT_EQ(set.GetByte(50, 5), 5);
  EXPECT_EQ(set.GetLong(50, -5), -5);
  EXPECT_DOUBLE_EQ(set.GetDouble(50, 0.25), 0.25);
}

TEST(CTcParameterSet, TextReadsCutToTheBufferAndFallBackToTheDefault) {
  CTcParameterSet set;
  ASSERT_TRUE(set.SetString(1, "abcdef"));
  ASSERT_TRUE(set.SetString(2, nullptr));
  char text[4] = "zzz";
  // Four bytes of room hold three characters and the closing zero.
  EXPECT_STREQ(set.GetString(1, text, sizeof(text), nullptr), "abc");
  // Text set from a null pointer is stored as a present, empty item, so the default is not used.
  EXPECT_STREQ(set.GetString(2, text, sizeof(text), "d"), "");
  std::strcpy(text, "zzz");
  EXPECT_EQ(set.GetString(3, text, sizeof(text), nullptr), nullptr);
  EXPECT_STREQ(text, "");
  const char* pszDefault = "dflt";
  // For an absent id the default pointer itself is returned, uncut, while the buffer gets the copy
  // cut to size. With a null default the result is null and the buffer is emptied.
  EXPECT_EQ(set.GetString(3, text, sizeof(text), pszDefault), pszDefault);
  EXPECT_STREQ(text, "dfl");
  EXPECT_EQ(set.GetStringAt(2, text, sizeof(text), pszDefault), pszDefault);
  EXPECT_EQ(set.GetStringAt(-1, text, sizeof(text), nullptr), nullptr);
  EXPECT_EQ(set.GetString(1, nullptr, 0, nullptr), nullptr);
}

TEST(CTcParameterSet, FloatsAreStoredAsTheirDecimalTextInEveryLocale) {
  CommaLocale comma;
  char expected[32];
  struct Case {
    int nDecimals;
    float fValue;
    const char* pszText;
  };
  std::snprintf(expected, sizeof(expected), "%.2f", 1.005);  // only to show the locale took
  // 1.005f lies slightly below 1.005 and so rounds down to "1.00"; 2.5 is an exact tie and goes to
  // the even digit. A negative number of decimals counts as none.
  const Case cases[] = {{2, 1.005f, "1.00"}, {0, 2.5f, "2"}, {3, -0.125f, "-0.125"}, {-4, 7.25f, "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszText);
    CTcParameterSet set;
    ASSERT_TRUE(set.SetFloat(1, c.nDecimals, c.fValue));
    char text[32];
    EXPECT_STREQ(set.GetString(1, text, sizeof(text), nullptr), c.pszText);
    const BYTE* pHeader = set.FindItem(1, nullptr);
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(pHeader[0], CTcParameterSet::kString);
    EXPECT_EQ(pHeader[1], 0);  // never secure
  }
  if (comma.active()) {
    EXPECT_STREQ(expected, "1,00");
  }
}

TEST(CTcParameterSet, AttachmentAndRawBodyAreReadBack) {
  CTcParameterSet set;
  EXPECT_EQ(set.GetAttachPtr(), nullptr);
  EXPECT_EQ(set.GetAttachLen(), 0u);
  char buffer[8] = {};
  DWORD dwLength = 5;
  EXPECT_TRUE(set.GetRawData(buffer, sizeof(buffer), &dwLength));  // none: nothing copied
  EXPECT_EQ(dwLength, 0u);
  ASSERT_TRUE(set.SetAttach("ATT", 3));
  ASSERT_NE(set.GetAttachPtr(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.GetAttachPtr()), set.GetAttachLen()), "ATT");

  CTcParameterSet raw;
  ASSERT_TRUE(raw.SetRawData("RAWBODY", 7));
  struct Case {
    bool bBuffer;
    DWORD dwSize;
    bool bResult;
    DWORD dwLength;
  };
  // Seven bytes of room are enough because no closing zero is written; the comparison below relies
  // on the memset for it. A refused read sets the length to 0 instead of leaving 99.
  const Case cases[] = {
      {true, 8, true, 7}, {true, 7, true, 7}, {true, 6, false, 0}, {true, 0, false, 0}, {false, 8, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dwSize);
    std::memset(buffer, 0, sizeof(buffer));
    dwLength = 99;
    EXPECT_EQ(raw.GetRawData(c.bBuffer ? buffer : nullptr, c.dwSize, &dwLength), c.bResult);
    EXPECT_EQ(dwLength, c.dwLength);
    if (c.bResult) {
      EXPECT_STREQ(buffer, "RAWBODY");
    }
  }
}

TEST(CTcParameterSet, ExportWritesTheRowItemsInOrder) {
  CIXDict dict;
  std::vector<IXFieldInfo> fields;
  for (WORD id = 10; id <= 15; ++id) {
    IXFieldInfo info = {};
    info.m_wFieldID = id;
    info.m_cType = QOR_DT_STRING;
    info.m_wWidth = 8;
    IXSetFieldDesc(info, "F" + std::to_string(id));
    fields.push_back(info);
  }
  ASSERT_TRUE(dict.RegisterFieldInfos(fields.data(), static_cast<int>(fields.size()), false));
  const WORD request[] = {10, 11, 12, 13, 14, 15};
  ASSERT_TRUE(dict.RegisterStruct(1000, request, 6, false));

  // The items are added out of field order on purpose: the row must follow the structure. Bytes
  // come out as Base64 (01 02 03 gives "AQID"), field 15 has no item and stays empty, and the
  // attachment is not part of the row.
  CTcParameterSet set;
  ASSERT_TRUE(set.SetString(13, "txt"));
  ASSERT_TRUE(set.SetByte(10, 250));
  ASSERT_TRUE(set.SetLong(11, -3));
  ASSERT_TRUE(set.SetDword(12, 7));
  ASSERT_TRUE(set.SetBytes(14, "\x01\x02\x03", 3, false, 1));
  ASSERT_TRUE(set.SetAttach("ATT", 3));

  CIXCommon ix(&dict, nullptr);
  std::vector<BYTE> buffer(512);
  ASSERT_TRUE(ix.CreateStructToNodeWrite(WORD{1000}, buffer.data(), static_cast<DWORD>(buffer.size())));
  ASSERT_TRUE(ix.InitBuffer());
  EXPECT_TRUE(set.ExportToIX(&ix));
  ASSERT_TRUE(ix.AddEOL());
  ASSERT_TRUE(ix.SetEOR());
  const std::string text(reinterpret_cast<const char*>(ix.GetIXBuffer()), ix.GetIXLength());
  EXPECT_EQ(text, "250|-3|7|txt|AQID||\r\n");

  CTcParameterSet unknown;
  ASSERT_TRUE(unknown.SetByte(99, 1));  // not a field of the request
  // The writer is set up afresh on the same buffer, so the refusal of id 99 does not depend on the
  // finished row.
  ASSERT_TRUE(ix.CreateStructToNodeWrite(WORD{1000}, buffer.data(), static_cast<DWORD>(buffer.size())));
  ASSERT_TRUE(ix.InitBuffer());
  EXPECT_FALSE(unknown.ExportToIX(&ix));
  EXPECT_FALSE(set.ExportToIX(nullptr));
}

}  // namespace
