/*
 * Checks the two JSON layouts of a data set, positional and keyed. The two constants serve both as
 * the expected output for the set that BuildQuotes fills and as the input for loading, so writing
 * and reading are held to the same bytes. The other tests feed in irregular texts and look at the
 * defaults, the refusals and the room a save needs.
 */
#include "clib/TClibStr.h"
#include "ix/CIXCommon.h"
#include "IXDataSetFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The outer array holds the status, the field keys, the field descriptions and then one array for
// each row. Prices are strings, so "10.50" keeps its last zero.
const char kPositional[] =
    "[[0,\"\",2,\"\",\"\"],[\"code\",\"price\"],[[1,\"code\",\"Code\",10,0,8,0,0],[2,\"price\",\"Price\",6,2,10,0,0]],"
    "[\"600000\",\"10.50\"],[\"000001\",\"9.87\"]]";
// Here a row is an object that names its values and repeats the field order and the descriptions.
// The blank after a colon is part of the comparison.
const char kKeyed[] =
    "[{\"@PRONAME\": \"Demo.Quote\",\"code\": \"600000\",\"price\": \"10.50\",\"@FIELDSEQ\": [\"code\",\"price\"],"
    "\"@FIELDINFO\": [[1,\"code\",\"Code\",10,0,8,0,0],[2,\"price\",\"Price\",6,2,10,0,0]]},"
    "{\"@PRONAME\": \"Demo.Quote\",\"code\": \"000001\",\"price\": \"9.87\",\"@FIELDSEQ\": [\"code\",\"price\"],"
    "\"@FIELDINFO\": [[1,\"code\",\"Code\",10,0,8,0,0],[2,\"price\",\"Price\",6,2,10,0,0]]}]";

// EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value; after a
// failed save the test goes on with whatever the text holds.
std::string SaveJson(CIXCommon& ix, bool keyed, const char* name) {
  TClibStr text;
  EXPECT_TRUE(ix.SaveToJSONMIX(keyed, name, text));
  return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

TEST(CIXCommonJson, WorkedExampleInBothLayouts) {
  CIXCommon ix(nullptr, nullptr);
  BuildQuotes(ix);
  EXPECT_EQ(SaveJson(ix, false, nullptr), kPositional);
  EXPECT_EQ(SaveJson(ix, true, "Demo.Quote"), kKeyed);
}

TEST(CIXCommonJson, BothLayoutsLoadBack) {
  CIXCommon positional(nullptr, nullptr);
  ASSERT_TRUE(positional.LoadFromJSONMIX(false, "1", kPositional, sizeof kPositional - 1));
  EXPECT_EQ(positional.GetTotalReturn(), 2);
  EXPECT_EQ(positional.GetReturnNo(), 0);
  EXPECT_EQ(SaveJson(positional, false, nullptr), kPositional);

  CIXCommon keyed(nullptr, nullptr);
  // The name in the text wins over the one passed in, as the next check shows. The length leaves
  // out the constant's NUL.
  ASSERT_TRUE(keyed.LoadFromJSONMIX(true, "ignored", kKeyed, sizeof kKeyed - 1));
  EXPECT_STREQ(keyed.GetStructName(), "Demo.Quote");
  ASSERT_EQ(keyed.GetFieldNum(), 2);
  EXPECT_EQ(int{keyed.GetFieldInfoAt(1)->m_wWidth}, 10);
  EXPECT_EQ(SaveJson(keyed, true, "Demo.Quote"), kKeyed);
  char value[16];
  // Lines count from 1, so this is the second row.
  ASSERT_TRUE(keyed.MoveToLine(2));
  EXPECT_STREQ(keyed.GetItemValueFromKey("price", value, sizeof value), "9.87");
}

TEST(CIXCommonJson, KeyedSaveOfASetStillBeingWrittenKeepsItsValues) {
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB12));
  ASSERT_TRUE(ix.InitBuffer());
  // No field was declared before; the key given here becomes the field "k". With a null name the
  // saved object has no "@PRONAME".
  ASSERT_TRUE(ix.SetItemValue("k", "v"));
  ASSERT_TRUE(ix.AddEOL());
  ASSERT_TRUE(ix.SetEOR());
  EXPECT_EQ(SaveJson(ix, true, nullptr), "[{\"k\": \"v\",\"@FIELDSEQ\": [\"k\"]}]");
}

TEST(CIXCommonJson, ReadsLooseValuesAndEntries) {
  const std::string text = "[[-3,\"bad\",1,\"c=1\",\"17\"],[\"1\",\"2\",\"abc\"],[[null,null,\"d\",1,2,70000],[],[9]],"
                           "[5,true,null],[[1,2],{\"a\":1},\"x\"],7]";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.LoadFromJSONMIX(false, "", text.data(), static_cast<int>(text.size())));
  ASSERT_EQ(ix.GetFieldNum(), 3);
  EXPECT_EQ(ix.GetFieldIDAt(0), 1);
  EXPECT_STREQ(ix.GetFieldKeyAt(0), "1");
  // The width keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(int{ix.GetFieldInfoAt(0)->m_wWidth}, 4464);
  EXPECT_EQ(ix.GetFieldIDAt(1), 2);
  EXPECT_STREQ(ix.GetFieldKeyAt(1), "2");
  // The first two descriptions have no usable ID and get 1 and 2; the third brings its own 9 but
  // no key, so "abc" comes from the key array.
  EXPECT_EQ(ix.GetFieldIDAt(2), 9);
  EXPECT_STREQ(ix.GetFieldKeyAt(2), "abc");
  EXPECT_EQ(ix.GetReturnNo(), -3);
  char value[32];
  EXPECT_STREQ(ix.GetNextPageID(value, sizeof value), "P17");
  EXPECT_STREQ(ix.GetItemValue(0, value, sizeof value), "5");
  EXPECT_STREQ(ix.GetItemValue(1, value, sizeof value), "true");
  EXPECT_STREQ(ix.GetItemValue(2, value, sizeof value), "<null>");
  ASSERT_TRUE(ix.MoveNext());
  // Nested values are kept as their JSON text, written anew: the object gains a blank after its
  // colon.
  EXPECT_STREQ(ix.GetItemValue(0, value, sizeof value), "[1,2]");
  EXPECT_STREQ(ix.GetItemValue(1, value, sizeof value), "{\"a\": 1}");
  EXPECT_EQ(ix.GetRowNum(), 3u);  // the scalar 7 is an empty row
  const std::string saved = SaveJson(ix, false, nullptr);
  // The third number is the count of rows held, 3, and not the 1 that was loaded.
  EXPECT_EQ(saved.substr(0, 30), "[[-3,\"bad\",3,\"c=1\",\"17\"],[\"1\",");

  CIXCommon keys(nullptr, nullptr);
  const std::string byKeys = "[[0,\"\",0,\"\",\"\"],[\"1\",\"2\",\"abc\"],[]]";
  ASSERT_TRUE(keys.LoadFromJSONMIX(false, "", byKeys.data(), static_cast<int>(byKeys.size())));
  // "abc" gives no number, and the ID equals its position. The empty description array also leaves
  // the field-info option off.
  EXPECT_EQ(keys.GetFieldIDAt(2), 3);
  EXPECT_EQ(keys.GetPkgOpt() & IXPKGOPT_FIELDINFOS, 0u);

  CIXCommon failed(nullptr, nullptr);
  const std::string bad = "[[-2],[],[]]";
  ASSERT_TRUE(failed.LoadFromJSONMIX(false, "", bad.data(), static_cast<int>(bad.size())));
  // The status held only a code, so saving fills in a default message, a count of 0 and two empty
  // texts.
  EXPECT_EQ(SaveJson(failed, false, nullptr), "[[-2,\"\xce\xb4\xd6\xaa\xb4\xed\xce\xf3\",0,\"\",\"\"],[],[]]");
  EXPECT_FALSE(failed.LoadFromJSONMIX(false, "", "[[", 2));
}

TEST(CIXCommonJson, KeyedMarkersAndLaterUnknownMembers) {
  // Without "@FIELDSEQ" in the first object, "@PRONAME" is an ordinary field, though its value
  // reads as empty. The "@fieldseq" that first appears in the second object does not make the load
  // fail.
  const std::string onlyName = "[{\"@PRONAME\": \"P\",\"a\": \"1\"},{\"a\": \"2\",\"@fieldseq\": 3}]";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.LoadFromJSONMIX(true, "", onlyName.data(), static_cast<int>(onlyName.size())));
  ASSERT_EQ(ix.GetFieldNum(), 2);
  EXPECT_STREQ(ix.GetFieldKeyAt(0), "@PRONAME");
  char value[8];
  EXPECT_STREQ(ix.GetItemValueFromKey("@PRONAME", value, sizeof value), "");
  ASSERT_TRUE(ix.MoveNext());
  EXPECT_STREQ(ix.GetItemValueFromKey("a", value, sizeof value), "2");

  const std::string later = "[{\"a\": \"1\"},{\"b\": \"2\"}]";
  // The first object fixes the fields, so the new key "b" in a later one makes the load fail.
  EXPECT_FALSE(ix.LoadFromJSONMIX(true, "", later.data(), static_cast<int>(later.size())));
}

TEST(CIXCommonJson, BufferFormNeedsRoomForTheNul) {
  CIXCommon ix(nullptr, nullptr);
  BuildQuotes(ix);
  std::vector<char> out(sizeof kPositional);
  // This is the text's length without its NUL. The refused save must leave the size unchanged, and
  // one byte more is enough.
  DWORD size = sizeof kPositional - 1;
  EXPECT_FALSE(ix.SaveToJSONMIX(false, nullptr, out.data(), &size));
  EXPECT_EQ(size, sizeof kPositional - 1);
  size = sizeof kPositional;
  ASSERT_TRUE(ix.SaveToJSONMIX(false, nullptr, out.data(), &size));
  EXPECT_STREQ(out.data(), kPositional);
}

}  // namespace
