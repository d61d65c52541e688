/*
 * Pins the byte layout of exported dictionaries and checks what imports make of whole, cut and
 * inconsistent buffers. Layout assembles the expected bytes by hand, Export fetches the real ones,
 * and TwoFieldDict supplies a dictionary with one global field, one scoped field and a struct
 * using both. A buffer runs in a fixed order: fields, structs where the format has them, an 8-byte
 * stamp, the mapper section and a final block of 32 bytes. Format 0 has no leading format word, so
 * its imports must pass the legacy flag.
 */
#include "ix/CIXDict.h"

#include "IXDictFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Expected layouts, built step by step.
struct Layout {
  Bytes bytes;
  // Words go out low byte first: 0x0403 becomes 03 04.
  Layout& W(WORD w) {
    bytes.push_back(static_cast<BYTE>(w & 0xFF));
    bytes.push_back(static_cast<BYTE>(w >> 8));
    return *this;
  }
  // The low word goes first, which makes the whole value little-endian.
  Layout& D(DWORD d) { return W(LOWORD(d)).W(HIWORD(d)); }
  template <class T>
  Layout& R(const T& record) {
    // Copies the record's memory as it is. This only works for plain records without padding,
    // since padding bytes would enter the comparison with undefined content.
    const BYTE* p = reinterpret_cast<const BYTE*>(&record);
    bytes.insert(bytes.end(), p, p + sizeof(T));
    return *this;
  }
  Layout& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
};

Bytes Export(const CIXDict& dict, WORD wFormat) {
  Bytes out(1 << 16);
  DWORD used = 0;
  // A failed export gives an empty vector, which no expected layout equals and which an import
  // refuses.
  if (!dict.ExportToBuf(out.data(), static_cast<DWORD>(out.size()), wFormat, &used)) return {};
  out.resize(used);
  return out;
}

class TwoFieldDict : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Register(dict, {global, scoped}));
    // Each reference gives the scope first and then the field id, so 11 is found under 1001 and
    // not among the global fields.
    const IXFieldRef refs[] = {{0, 10, 0}, {1001, 11, 0}};
    ASSERT_TRUE(dict.RegisterStructAndFields(1001, refs, 2, false));
  }
  IXFieldInfo global = MakeField(10, 0, "Ten");
  IXFieldInfo scoped = MakeField(11, 1001, "Eleven");
  CIXDict dict{WORD{0x0403}, WORD{27}};
};

TEST_F(TwoFieldDict, ExportLayoutsPerFormat) {
  // Format 0 has no place for scopes: the scoped field is written as a global one, and the struct
  // lists bare ids instead of references.
  IXFieldInfo flattened = scoped;
  flattened.m_wStructID = 0;
  Layout v0;
  v0.W(2).R(global).R(flattened).W(1).W(2).W(1001).W(10).W(11).W(0x0403).W(27).D(0);
  v0.W(0).W(0).Zeros(32);
  EXPECT_EQ(Export(dict, 0), v0.bytes);

  Layout v3;
  // Format 3 carries only the global field and no structs, so the field count is 1 and the stamp
  // follows the record directly. Its mapper section has three more double words than that of
  // format 0.
  v3.W(3).W(1).R(global).W(0x0403).W(27).D(0).W(0).W(0).D(0).D(0).D(0).Zeros(32);
  EXPECT_EQ(Export(dict, 3), v3.bytes);

  Layout v4;
  v4.W(4).W(2).R(global).R(scoped).W(1).W(2).W(1001);
  v4.R(IXFieldRef{0, 10, 0}).R(IXFieldRef{1001, 11, 0}).W(0x0403).W(27).D(0);
  v4.W(0).W(0).D(0).D(0).D(0).Zeros(32);
  EXPECT_EQ(Export(dict, 4), v4.bytes);
  // All 16 bits of the format word go out; its low 4 bits pick the layout.
  EXPECT_EQ(Export(dict, 0x1234).size(), v4.bytes.size());
  // The format word is stored low byte first, so index 1 holds the upper half of 0x1234, while the
  // low 4 bits still select layout 4.
  EXPECT_EQ(Export(dict, 0x1234)[1], 0x12);
}

TEST_F(TwoFieldDict, EveryFormatReadsBack) {
  for (WORD format : {WORD{0}, WORD{2}, WORD{3}, WORD{4}}) {
    const Bytes bytes = Export(dict, format);
    CIXDict back;
    DWORD used = 0;
    // Only format 0 is read as legacy, because it starts with the field count where the others
    // have the format word.
    ASSERT_TRUE(back.ImportFromBuf(bytes.data(), static_cast<DWORD>(bytes.size()), format == 0, &used)) << format;
    // Formats below 3 leave the final block unread.
    EXPECT_EQ(used, bytes.size() - (format < 3 ? 32 : 0)) << format;
    EXPECT_EQ(back.GetFormatWord(), format);
    EXPECT_EQ(back.GetVersion(), 0x0403);
    EXPECT_EQ(back.GetBuild(), 27);
    EXPECT_TRUE(back.IsMappingEnabled());
    EXPECT_NE(back.GetFieldInfo(0, 10), nullptr);
    if (format == 4) {
      // Format 4 keeps scopes and references, so exporting again gives the same bytes. The other
      // formats lose some of that.
      EXPECT_EQ(Export(back, 4), bytes);
      EXPECT_NE(back.GetFieldInfo(1001, 11), nullptr);
    }
    if (format == 0) {
      EXPECT_EQ(RefIds(back.GetStructInfo(1001)), (std::vector<WORD>{10, 11}));
    }
    if (format == 3) {
      EXPECT_EQ(back.GetStructCount(), 0);
    }
  }
}

TEST(CIXDictBinary, FlattenedFormatsKeepTheFirstScopedDefinition) {
  CIXDict dict;
  ASSERT_TRUE(Register(
      dict, {MakeField(11, 1001, "first"), MakeField(11, 1003, "second"), MakeField(12, 1003), MakeField(12)}));
  const Bytes bytes = Export(dict, 2);
  IXFieldInfo first = MakeField(11, 0, "first");
  Layout expected;
  // Four records shrink to two once their scopes are dropped: id 11 keeps "first", and both
  // records of id 12 become one. The stamp follows at once, as format 2 has no struct section.
  expected.W(2).W(2).R(first).R(MakeField(12)).W(0).W(0).D(0).W(0).W(0).Zeros(32);
  EXPECT_EQ(bytes, expected.bytes);
}

TEST_F(TwoFieldDict, CutBuffersImportWhatTheyHold) {
  // Format 3 ending right after its fields: the fields arrive, the stamp does not.
  const Bytes v3 = Export(dict, 3);
  CIXDict back;
  DWORD used = 0;
  // 2 bytes of format word, 2 of field count and one 35-byte record make 39. Mapping stays off
  // because the mapper section is never reached.
  ASSERT_TRUE(back.ImportFromBuf(v3.data(), 2 + 2 + 35, false, &used));
  EXPECT_EQ(used, 39u);
  EXPECT_EQ(back.GetFieldCount(), 1);
  EXPECT_FALSE(back.IsMappingEnabled());
  // Legacy ending there fails: its struct count is missing. Fields stay registered.
  const Bytes v0 = Export(dict, 0);
  EXPECT_FALSE(back.ImportFromBuf(v0.data(), 2 + 70, true, &used));
  EXPECT_EQ(back.GetFieldCount(), 2);
  // Ending right after the 8 stamp bytes fails: the mapper section is empty.
  const size_t stampEnd0 = 2 + 70 + 2 + 4 + 4 + 8;
  EXPECT_FALSE(back.ImportFromBuf(v0.data(), static_cast<DWORD>(stampEnd0), true, &used));
  // The version was taken over before the failure, so a false return does not mean that the
  // dictionary is unchanged.
  EXPECT_EQ(back.GetVersion(), 0x0403);
  // A stamp cut short is taken as far as it goes.
  ASSERT_TRUE(back.ImportFromBuf(v0.data(), static_cast<DWORD>(stampEnd0 - 3), true, &used));
  EXPECT_EQ(used, stampEnd0 - 4);
  EXPECT_EQ(back.GetBuild(), 27);
  EXPECT_EQ(back.GetStampTail(), 0u);
  // One byte without legacy: nothing imported, success.
  ASSERT_TRUE(back.ImportFromBuf(v3.data(), 1, false, &used));
  EXPECT_EQ(used, 0u);
  // The fields of the import before are gone, so an import clears the dictionary even when it then
  // reads nothing.
  EXPECT_EQ(back.GetFieldCount(), 0);
  EXPECT_FALSE(back.ImportFromBuf(nullptr, 10, false, &used));
  EXPECT_FALSE(back.ImportFromBuf(v3.data(), 0, false, &used));
}

TEST_F(TwoFieldDict, EveryPrefixAndEveryBufferSizeIsSafe) {
  CIXDict source;
  ASSERT_TRUE(Register(source, {MakeField(1), MakeField(2, 1001)}));
  ASSERT_TRUE(RegisterIds(source, 1001, {1}));
  source.AddMappedFieldInfo(MakeField(7, 1001, "mapped"));
  const WORD ids[] = {7};
  const WORD positions[] = {0};
  source.AddMappedStruct(1001, ids, positions, 1);
  const Bytes full = Export(source, 4);
  ASSERT_FALSE(full.empty());
  for (size_t n = 0; n <= full.size(); ++n) {
    // Each prefix gets a vector of its own exact length, so a read past n leaves the allocation
    // instead of hitting the rest of the export. The result is ignored, since some prefixes load
    // and others do not.
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    CIXDict back;
    DWORD used = 0;
    back.ImportFromBuf(prefix.empty() ? nullptr : prefix.data(), static_cast<DWORD>(n), false, &used);
    EXPECT_LE(used, n);
  }
  for (size_t size = 1; size < full.size(); ++size) {
    Bytes out(size);
    // Starts at 1 so that the check below shows the failed export setting it to 0.
    DWORD used = 1;
    EXPECT_FALSE(source.ExportToBuf(out.data(), static_cast<DWORD>(size), 4, &used)) << size;
    EXPECT_EQ(used, 0u);
  }
  CIXDict back;
  ASSERT_TRUE(back.ImportFromBuf(full.data(), static_cast<DWORD>(full.size()), false));
  EXPECT_EQ(Export(back, 4), full);
  ASSERT_EQ(back.GetMappedStructCount(), 1);
  EXPECT_EQ(IXFieldDesc(*back.GetMappedFieldInfoAt(0)), "mapped");
}

TEST(CIXDictBinary, HostileCountsAreRefused) {
  // Extensible counts near 2^32 must not be taken at their word.
  Layout mapper;
  // The section has 18 bytes. In 32 bits, 0xFFFFFFF0 + 18 wraps to 2, so a check built on such a
  // sum would take the count for a small one.
  mapper.W(0).W(0).D(0xFFFFFFF0u).Zeros(10);
  CIXDict dict;
  EXPECT_FALSE(dict.ImportMapperAndGetUsed(mapper.bytes.data(), static_cast<DWORD>(mapper.bytes.size()), 4, nullptr));
  Layout fields;
  // 65,535 records of 35 bytes would need over 2 MB, but the 40 bytes that follow hold just one.
  fields.W(4).W(0xFFFF).Zeros(40);
  EXPECT_FALSE(dict.ImportFromBuf(fields.bytes.data(), static_cast<DWORD>(fields.bytes.size()), false));
  Layout structs;
  structs.W(0).W(1).W(0xFFFF).W(5).Zeros(10);  // legacy: no fields, one struct claiming 65,535 ids
  EXPECT_FALSE(dict.ImportFromBuf(structs.bytes.data(), static_cast<DWORD>(structs.bytes.size()), true));
  // One byte is not even enough for the first count word.
  const BYTE one = 0;
  EXPECT_FALSE(dict.ImportMapperAndGetUsed(&one, 1, 4, nullptr));
  EXPECT_FALSE(dict.ImportMapperAndGetUsed(nullptr, 0, 4, nullptr));
  // Repeated fields: a legacy import replaces, a formatted one refuses.
  Layout twice;
  // Two fields, no structs, the stamp and an empty mapper. The final block may be absent because a
  // legacy import does not read it.
  twice.W(2).R(MakeField(5, 0, "a")).R(MakeField(5, 0, "b")).W(0).W(0).W(0).D(0).W(0).W(0);
  ASSERT_TRUE(dict.ImportFromBuf(twice.bytes.data(), static_cast<DWORD>(twice.bytes.size()), true));
  EXPECT_EQ(dict.GetFieldCount(), 1);
  EXPECT_EQ(IXFieldDesc(*dict.GetFieldInfo(0, 5)), "b");
  Layout formatted;
  formatted.W(4).W(2).R(MakeField(5, 0, "a")).R(MakeField(5, 0, "b")).W(0).W(0).W(0).D(0).W(0).W(0).D(0).D(0).D(0);
  EXPECT_FALSE(dict.ImportFromBuf(formatted.bytes.data(), static_cast<DWORD>(formatted.bytes.size()), false));
}

TEST(CIXDictBinary, EmptyDictionaryRoundTrips) {
  CIXDict empty(WORD{1}, WORD{2});
  for (WORD format : {WORD{0}, WORD{4}}) {
    const Bytes bytes = Export(empty, format);
    CIXDict back;
    ASSERT_TRUE(back.ImportFromBuf(bytes.data(), static_cast<DWORD>(bytes.size()), format == 0)) << format;
    EXPECT_EQ(back.GetBuild(), 2);
    EXPECT_EQ(back.GetFieldCount(), 0);
  }
}

TEST(CIXDictBinary, CaptionsCrossCodePagesInPlace) {
  // Between 936 and 950 the bytes stay as they are; a caption without its NUL is emptied
  // rather than read past its 21 bytes.
  IXFieldInfo unterminated = MakeField(3);
  // Fills all 21 bytes and so overwrites the terminator.
  std::memset(unterminated.m_szDesc, 'x', sizeof unterminated.m_szDesc);
  CIXDict dict;
  ASSERT_TRUE(Register(dict, {MakeField(2, 0, "abc"), unterminated}));
  dict.SetCodePages(936, 950);
  const Bytes bytes = Export(dict, 3);
  CIXDict back;
  // The first argument is the local page and the second the exchange page. They differ on both
  // sides, so neither the export nor the import runs with equal pages.
  back.SetCodePages(950, 936);
  ASSERT_TRUE(back.ImportFromBuf(bytes.data(), static_cast<DWORD>(bytes.size()), false));
  EXPECT_EQ(IXFieldDesc(*back.GetFieldInfo(0, 2)), "abc");
  EXPECT_EQ(IXFieldDesc(*back.GetFieldInfo(0, 3)), "");
  // Same code pages: all 35 bytes pass unchanged.
  CIXDict same;
  ASSERT_TRUE(Register(same, {unterminated}));
  const Bytes raw = Export(same, 4);
  CIXDict sameBack;
  ASSERT_TRUE(sameBack.ImportFromBuf(raw.data(), static_cast<DWORD>(raw.size()), false));
  EXPECT_EQ(IXFieldDesc(*sameBack.GetFieldInfo(0, 3)).size(), 21u);
}

}  // namespace
