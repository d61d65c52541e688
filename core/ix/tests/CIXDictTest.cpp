/*
 * Exercises the dictionary in memory: registering fields and structs, looking them up, compacting,
 * mapping and deriving the version stamp from date texts. Fields come first, because a struct can
 * only refer to fields that are already registered. Mapped fields and structs are kept apart from
 * the registered ones and stay hidden until a mapper import switches mapping on. FixedZone pins
 * the process time zone for the stamp tests, and the last test captures the trace output in a
 * temporary file.
 */
#include "ix/CIXDict.h"

#include "clib/IXTrace.h"
#include "ix/ixfunc.h"
#include "IXDictFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Local-time conversions under a fixed zone, restored afterwards.
// NOLINTBEGIN(concurrency-mt-unsafe): a test sets its zone before it starts threads, and after they end
class FixedZone {
 public:
  // Sets TZ for the whole process. The old value is copied into a string first, since the pointer
  // from getenv may no longer be valid after setenv.
  explicit FixedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    // Tells an unset TZ from an empty one, so that the destructor can restore either state.
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("TZ", zone, 1);
    // Makes the C library take up the changed variable; the destructor needs the same call after
    // restoring it.
    tzset();
  }
  ~FixedZone() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};
// NOLINTEND(concurrency-mt-unsafe)

TEST(CIXDict, SmallBatchesKeepInputOrderLargeOnesAreSorted) {
  CIXDict small;
  std::vector<IXFieldInfo> fields;
  fields.reserve(101);
  // Ids run down from 500 to 401, so input order and sorted order are easy to tell apart. 100
  // records is the largest batch that keeps its order.
  for (int i = 0; i < 100; ++i) fields.push_back(MakeField(static_cast<WORD>(500 - i)));
  ASSERT_TRUE(Register(small, fields));
  EXPECT_EQ(FieldIds(small).front(), 500);
  EXPECT_EQ(FieldIds(small).back(), 401);

  CIXDict large;
  ASSERT_TRUE(Register(large, {MakeField(9000)}));
  // This is the 101st record, which tips the batch into sorting.
  fields.push_back(MakeField(7, 3));  // scoped records sort after every global one
  ASSERT_TRUE(Register(large, fields));
  const std::vector<WORD> ids = FieldIds(large);
  ASSERT_EQ(ids.size(), 102u);
  // Only the batch is sorted, not the table: 9000 was there before and stays in front. The hundred
  // global ids follow in ascending order, and 7 comes last because its scope outranks its low id.
  EXPECT_EQ(ids[0], 9000);
  EXPECT_EQ(ids[1], 401);
  EXPECT_EQ(ids[100], 500);
  EXPECT_EQ(ids[101], 7);
  EXPECT_EQ(WORD{large.GetFieldInfoAt(101)->m_wStructID}, 3);
}

TEST(CIXDict, ScopedDefinitionsAreSeparateRecords) {
  CIXDict dict;
  ASSERT_TRUE(Register(dict, {MakeField(20, 1000, "scoped"), MakeField(20, 0, "global")}));
  EXPECT_EQ(dict.GetFieldCount(), 2);
  EXPECT_EQ(IXFieldDesc(*dict.GetFieldInfo(1000, 20)), "scoped");
  EXPECT_EQ(IXFieldDesc(*dict.GetFieldInfo(0, 20)), "global");
  EXPECT_EQ(IXFieldDesc(*dict.GetFieldInfoById(20)), "scoped");  // first in table order
  // A lookup with an unknown scope does not fall back to the global definition.
  EXPECT_EQ(dict.GetFieldInfo(999, 20), nullptr);
  EXPECT_EQ(dict.FindFieldIndex(0, 20), 1);
  EXPECT_EQ(dict.FindFieldIndex(0, 21), -1);
  EXPECT_EQ(dict.GetFieldInfoById(21), nullptr);

  // The match ignores the id and the case of the caption: 77 "GLOBAL" finds 20 "global" at index
  // 1. A different width is enough to rule it out.
  IXFieldInfo probe = MakeField(77, 0, "GLOBAL");
  EXPECT_EQ(dict.FindSameGlobalField(probe), 1);
  probe.m_wWidth = 13;
  EXPECT_EQ(dict.FindSameGlobalField(probe), -1);
}

TEST(CIXDict, RepeatedFieldsFailWithoutReplace) {
  struct Case {
    int count;  // records in the batch; the 4th repeats the 2nd
    int kept;  // records registered after the failure
  };
  // A batch of 5 is added record by record, so the first three are in place when the fourth fails.
  // A batch of 101 is checked as a whole before anything is added.
  for (const Case& c : {Case{5, 3}, Case{101, 0}}) {
    CIXDict dict;
    std::vector<IXFieldInfo> fields;
    fields.reserve(static_cast<size_t>(c.count));
    for (int i = 0; i < c.count; ++i) fields.push_back(MakeField(static_cast<WORD>(i + 1)));
    fields[3] = MakeField(2, 0, "again");
    EXPECT_FALSE(Register(dict, fields)) << c.count;
    EXPECT_EQ(dict.GetFieldCount(), c.kept) << c.count;

    // With replace the later record wins and no slot is added for it.
    CIXDict replaced;
    ASSERT_TRUE(Register(replaced, fields, true));
    // The repeated id shares one slot, so 5 records give 4 fields and 101 give 100.
    EXPECT_EQ(replaced.GetFieldCount(), c.count - 1) << c.count;
    EXPECT_EQ(IXFieldDesc(*replaced.GetFieldInfo(0, 2)), "again") << c.count;
  }
  CIXDict dict;
  ASSERT_TRUE(Register(dict, {MakeField(1)}));
  std::vector<IXFieldInfo> bulk;
  bulk.reserve(102);
  for (int i = 0; i < 101; ++i) bulk.push_back(MakeField(static_cast<WORD>(i + 100)));
  // Repeats a field that is already in the table, not one within the batch. Without replace all
  // 102 records are refused; with it, 101 are added and field 1 is overwritten in its old slot at
  // index 0.
  bulk.push_back(MakeField(1, 0, "over"));
  EXPECT_FALSE(Register(dict, bulk));
  EXPECT_EQ(dict.GetFieldCount(), 1);
  ASSERT_TRUE(Register(dict, bulk, true));
  EXPECT_EQ(dict.GetFieldCount(), 102);
  EXPECT_EQ(IXFieldDesc(*dict.GetFieldInfoAt(0)), "over");
  EXPECT_FALSE(dict.RegisterFieldInfos(nullptr, 1, false));
  EXPECT_FALSE(dict.RegisterFieldInfos(bulk.data(), 0, false));
}

TEST(CIXDict, StructRegistrationChecksIdsAndReferences) {
  CIXDict dict;
  ASSERT_TRUE(Register(dict, {MakeField(1), MakeField(2), MakeField(9, 1001)}));
  EXPECT_FALSE(RegisterIds(dict, 2, {1}));
  EXPECT_EQ(dict.GetStructCount(), 0);
  // Field 9 is registered under scope 1001 only, and this reference looks for it under 5.
  const IXFieldRef foreign[] = {{0, 1, 0}, {5, 9, 0}};
  EXPECT_FALSE(dict.RegisterStructAndFields(3, foreign, 2, false));
  const IXFieldRef scoped[] = {{0, 1, 0}, {1001, 9, 0}};
  EXPECT_TRUE(dict.RegisterStructAndFields(1001, scoped, 2, false));
  EXPECT_FALSE(RegisterIds(dict, 1001, {1}));  // registered twice
  // The temporary vector lives until the end of this statement. The next line still reads the new
  // list, in the given order, so the dictionary keeps its own copy.
  EXPECT_TRUE(dict.RegisterStruct(1001, std::vector<WORD>{2, 1}.data(), 2, true));
  EXPECT_EQ(RefIds(dict.GetStructInfo(1001)), (std::vector<WORD>{2, 1}));

  // An undefined field leaves the struct with its full count and a zero tail.
  EXPECT_FALSE(RegisterIds(dict, 4000, {1, 3, 2}));
  const IXStructInfo* partial = dict.GetStructInfo(4000);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(RefIds(partial), (std::vector<WORD>{1, 0, 0}));

  // The last argument permits a struct without fields; the same call with false is refused and
  // registers nothing.
  EXPECT_TRUE(dict.RegisterStructAndFields(4002, nullptr, 0, false, true));
  EXPECT_EQ(dict.GetStructInfo(4002)->m_wFieldNum, 0);
  EXPECT_FALSE(dict.RegisterStructAndFields(4004, nullptr, 0, false, false));
  EXPECT_FALSE(dict.RegisterStruct(4006, nullptr, 2, false));
  EXPECT_EQ(dict.FindStructIndex(4004), -1);
  EXPECT_EQ(dict.GetStructInfo(4004), nullptr);
}

TEST(CIXDict, CompactKeepsCompletePairsAndTheirFields) {
  CIXDict dict;
  ASSERT_TRUE(
      Register(dict, {MakeField(1), MakeField(2), MakeField(3), MakeField(4), MakeField(2, 2001), MakeField(5)}));
  ASSERT_TRUE(RegisterIds(dict, 1000, {1}));
  ASSERT_TRUE(dict.RegisterStructAndFields(1001, nullptr, 0, false, true));  // empty answer
  ASSERT_TRUE(RegisterIds(dict, 1003, {4}));  // answer without request
  ASSERT_TRUE(dict.RegisterStructAndFields(2000, nullptr, 0, false, true));  // empty request is fine
  ASSERT_TRUE(RegisterIds(dict, 2001, {2, 3}));
  // An even id is a request and the next odd id its answer. 1000 goes because its answer 1001 has
  // no fields, 1003 because 1002 does not exist. Fields 1, 4 and 5 go with them, as no remaining
  // struct uses them.
  ASSERT_TRUE(dict.Compact());
  EXPECT_EQ(StructIds(dict), (std::vector<WORD>{2000, 2001}));
  EXPECT_EQ(FieldIds(dict), (std::vector<WORD>{2, 3, 2}));  // every scope of a used id
}

class MappedDict : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Register(dict, {MakeField(1), MakeField(3), MakeField(5), MakeField(7)}));
    ASSERT_TRUE(RegisterIds(dict, 1001, {1, 3, 5}));
    IXFieldInfo derived = MakeField(501, 1001, "derived");
    dict.AddMappedFieldInfo(derived);
    // The two arrays run in parallel: mapped field 501 takes its value from position 2 of the
    // registered struct, and field 1 from position 0.
    const WORD ids[] = {501, 1};
    const WORD where[] = {2, 0};
    dict.AddMappedStruct(1001, ids, where, 2);
  }
  CIXDict dict;
  IXFieldRef refs[128];
  WORD positions[128];
  int count = 0;
};

TEST_F(MappedDict, MappingIsOffUntilAMapperSwitchesItOn) {
  EXPECT_FALSE(dict.IsMappingEnabled());
  EXPECT_FALSE(dict.MapMappedStructInfo(1001, 128, refs, positions, &count));
  EXPECT_EQ(dict.GetMappedFieldInfo(1001, 501), nullptr);
  EXPECT_EQ(dict.GetFieldInfo(1001, 501, true), nullptr);
  // With mapping off, the call falls back to the registered struct and numbers the positions 0, 1,
  // 2, even though a mapped version has been added.
  ASSERT_TRUE(dict.GetStructInfoWithMap(1001, 128, refs, positions, &count, true));
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(positions[i], i);
  EXPECT_EQ(WORD{refs[2].m_wFieldID}, 5);
  // Room for 2 references is not enough for the 3 fields, so the call fails instead of returning a
  // shortened list.
  EXPECT_FALSE(dict.GetStructInfoWithMap(1001, 2, refs, positions, &count, false));
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(dict.GetStructInfoWithMap(1003, 128, refs, positions, &count, false));
  EXPECT_FALSE(dict.GetStructInfoWithMap(1001, 128, nullptr, positions, &count, false));
  EXPECT_FALSE(dict.GetStructInfoWithMap(1001, 128, refs, nullptr, &count, false));
  // Mapped structs and mapped infos appear once a (here empty) binary mapper turns it on.
  const BYTE emptyMapper[] = {0, 0, 0, 0};
  CIXDict other;
  ASSERT_TRUE(other.ImportMapperAndGetUsed(emptyMapper, 4, 0, nullptr));
  EXPECT_TRUE(other.IsMappingEnabled());
}

TEST(CIXDict, MappedStructsPresentTheirRelocation) {
  // A binary mapper: one mapped field (501 scoped to 1001) and struct 1001 as (501 <- 2, 1 <- 0).
  CIXDict dict;
  ASSERT_TRUE(Register(dict, {MakeField(1), MakeField(3), MakeField(5)}));
  ASSERT_TRUE(RegisterIds(dict, 1001, {1, 3, 5}));
  CIXDict source;
  source.AddMappedFieldInfo(MakeField(501, 1001, "derived"));
  const WORD ids[] = {501, 1};
  const WORD where[] = {2, 0};
  source.AddMappedStruct(1001, ids, where, 2);
  BYTE mapper[256];
  DWORD used = 0;
  ASSERT_TRUE(source.ExportMapperAndGetUsed(mapper, sizeof mapper, 4, &used));
  // Passes the number of bytes written, not the size of the array, so the unused rest of mapper is
  // not offered as input.
  ASSERT_TRUE(dict.ImportMapperAndGetUsed(mapper, used, 4, nullptr));
  IXFieldRef refs[128];
  WORD positions[128];
  int count = 0;
  ASSERT_TRUE(dict.GetStructInfoWithMap(1001, 128, refs, positions, &count, true));
  // The mapped version replaces the registered one: 2 fields instead of 3. Position 2 points to
  // where field 5 stands in the registered order, and that is the source for 501.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(WORD{refs[0].m_wFieldID}, 501);
  EXPECT_EQ(positions[0], 2);
  EXPECT_EQ(WORD{refs[1].m_wFieldID}, 1);
  EXPECT_EQ(positions[1], 0);
  EXPECT_FALSE(dict.MapMappedStructInfo(1001, 1, refs, positions, &count));
  EXPECT_FALSE(dict.MapMappedStructInfo(1003, 128, refs, positions, &count));
  EXPECT_EQ(IXFieldDesc(*dict.GetFieldInfo(1001, 501, true)), "derived");
  // Mapped fields are found only when the last argument asks for them. The next check shows that
  // asking still finds ordinary registered fields.
  EXPECT_EQ(dict.GetFieldInfo(1001, 501, false), nullptr);
  EXPECT_EQ(IXFieldDesc(*dict.GetFieldInfo(0, 3, true)), "F3");
  dict.ResetMapper();
  EXPECT_FALSE(dict.MapMappedStructInfo(1001, 128, refs, positions, &count));
}

TEST(CIXDict, StampsFromBuildTexts) {
  // With local time equal to UTC, the expected values are plain UTC seconds.
  FixedZone zone("UTC0");
  struct Case {
    const char* date;
    const char* time;
    DWORD expected;
  };
  const Case cases[] = {
      {"Apr 13 2021", "09:26:51", 1618306011u},
      {"apr 13 2021", "09:26:51", 1618306011u},
      {"Jan  1 1970", "00:00:10", 10u},
  };
  for (const Case& c : cases) {
    CIXDict dict(c.date, c.time);
    // The seconds are split into two words: 1618306011 is 24693 * 65536 + 25563, so the version is
    // 24693 and the build 25563.
    EXPECT_EQ(dict.GetVersion(), HIWORD(c.expected)) << c.date;
    EXPECT_EQ(dict.GetBuild(), LOWORD(c.expected)) << c.date;
  }
  CIXDict fromText("2021-04-13 09:26:51");
  EXPECT_EQ(fromText.GetVersion(), HIWORD(1618306011u));
  EXPECT_EQ(fromText.GetBuild(), LOWORD(1618306011u));
  // Date and time must both be complete and numeric; otherwise the result is 0.
  for (const char* bad : {"2021-04-13", "2021-04 09:26:51", "2021-04-13 09:26", "x-y-z 1:2:3", ""}) {
    EXPECT_EQ(IXParseDateTime(bad), 0u) << bad;
  }
  EXPECT_EQ(IXParseDateTime(nullptr), 0u);
  // The date is packed as year * 10000 + month * 100 + day. An unknown month name counts as 13,
  // which gives 20201302. Without a year, "Apr 13" yields only the month part, 400.
  EXPECT_EQ(IXParseBuildDate("Foo 2 2020"), 20201302u);
  EXPECT_EQ(IXParseBuildDate("Apr 13"), 400u);
  EXPECT_EQ(IXParseBuildDate("Apr"), 0u);
  // The time is packed as hours * 10000 + minutes * 100 + seconds: 9, 26 and 51 give 92651. Blanks
  // after the colons do no harm, and missing seconds count as 0.
  EXPECT_EQ(IXParseBuildTime("9: 26: 51"), 92651u);
  EXPECT_EQ(IXParseBuildTime("9:26"), 92600u);
  EXPECT_EQ(IXParseBuildTime("926"), 0u);

  CIXDict fresh;
  EXPECT_EQ(fresh.GetFormatWord(), 4);
  EXPECT_EQ(fresh.GetLocalCodePage(), 936);
  EXPECT_EQ(fresh.GetExchangeCodePage(), 936);
  EXPECT_FALSE(fresh.IsMappingEnabled());
}

TEST(CIXDict, StampsIgnoreDaylightSaving) {
  // The same summer text gives the same stamp as the zone's standard offset says.
  FixedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(IXParseDateTime("2021-07-01 12:00:00"), 1625137200u);  // 11:00 UTC
}

TEST(CIXDict, ResetKeepsStampAndCodePages) {
  CIXDict dict(WORD{7}, WORD{9});
  dict.SetCodePages(950, 936);
  ASSERT_TRUE(Register(dict, {MakeField(1)}));
  ASSERT_TRUE(RegisterIds(dict, 1001, {1}));
  dict.AddMappedFieldInfo(MakeField(2));
  // The argument decides whether the mapped entries go as well; false clears just the registered
  // fields and structs.
  dict.Reset(false);
  EXPECT_EQ(dict.GetFieldCount(), 0);
  EXPECT_EQ(dict.GetStructCount(), 0);
  EXPECT_EQ(dict.GetMappedFieldCount(), 1);
  dict.Reset(true);
  EXPECT_EQ(dict.GetMappedFieldCount(), 0);
  EXPECT_EQ(dict.GetVersion(), 7);
  EXPECT_EQ(dict.GetBuild(), 9);
  EXPECT_EQ(dict.GetLocalCodePage(), 950);
}

}  // namespace

namespace {

// Failure reasons go to the IX trace while it is on, and nowhere while it is off.
TEST(CIXDict, FailuresAreTracedOnlyWhileTheTraceIsOn) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  IXSetTraceFile(sink);
  CIXDict dict;
  // This failure happens before the trace is switched on and must leave no line behind.
  EXPECT_FALSE(RegisterIds(dict, 2, {1}));
  IXSetTraceEnabled(1);
  EXPECT_FALSE(RegisterIds(dict, 2, {1}));
  EXPECT_FALSE(Register(dict, {MakeField(1), MakeField(1)}));
  // The trace is switched off and detached before the file is closed, so that later failures do
  // not write to a closed stream.
  IXSetTraceEnabled(0);
  IXSetTraceFile(nullptr);
  // Besides going back to the start, this is the repositioning C requires between writing to a
  // stream and reading from it.
  std::rewind(sink);
  char text[512] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, sink);
  std::fclose(sink);
  // Three calls failed, but the text has two lines. Comparing it whole also proves that the first
  // failure wrote nothing.
  EXPECT_EQ(std::string(text, n),
            "CIXDict::RegisterStructAndFields:wStructID(2)无效\n"
            "CIXDict::RegisterFieldInfos:第1个字段被重载,字段ID:1,字段:F1\n");
}

}  // namespace
