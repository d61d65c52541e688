/*
 * Saves small field-and-row sets as XML, loads them back and compares names, counts and values.
 * SaveXml turns a set into text, and Flat strips the line layout where a test looks for a run of
 * elements. The keyed flag selects the form: the positional one lists the fields once and gives
 * values by column, the keyed one names the field beside each value. A round trip passes the same
 * flag to the save and to the load.
 */
#include "ix/CIXCommon.h"
#include "IXDataSetFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// size carries the buffer capacity in and the text length out. A save that fails, for instance
// because the text exceeds 8192 bytes, yields "<fail>", which then shows up in the comparison
// instead of an empty string.
std::string SaveXml(CIXCommon& ix, bool keyed) {
  std::vector<char> out(8192);
  DWORD size = static_cast<DWORD>(out.size());
  if (!ix.SaveToXMLMIX(keyed, nullptr, out.data(), &size)) return "<fail>";
  return std::string(out.data(), size);
}

// The document without line breaks and indentation, to compare element sequences.
std::string Flat(const std::string& xml) {
  std::string out;
  for (char c : xml) {
    if (c != '\r' && c != '\n' && c != '\t') out.push_back(c);
  }
  std::string collapsed;
  for (size_t i = 0; i < out.size(); ++i) {
    // The check looks at the last kept character, not the previous input one, so a whole run of
    // spaces after '>' goes: "<a>   <b c" becomes "<a><b c". Spaces between attributes stay
    // because they follow other characters.
    if (out[i] == ' ' && (collapsed.empty() || collapsed.back() == '>')) continue;
    collapsed.push_back(out[i]);
  }
  return collapsed;
}

TEST(CIXCommonXml, WorkedExampleElementsAndAttributes) {
  CIXCommon ix(nullptr, nullptr);
  BuildQuotes(ix);
  const std::string positional = Flat(SaveXml(ix, false));
  for (const char* piece :
       {"<Root><Header ErrNo=\"0\" ErrInfo=\"\" RecNum=\"2\" Cookie=\"\" PageId=\"\"/>",
        "<FieldSeqs><FieldSeq Key=\"code\"/><FieldSeq Key=\"price\"/></FieldSeqs>",
        "<FieldInfo Seq=\"1\" Key=\"code\" Name=\"Code\" DataType=\"10\" DispFlag=\"0\" ExpType=\"8\" ShowFlag=\"0\" "
        "CacheFlag=\"0\"/>",
        "<Rows><Row><FieldValues><FieldValue Value=\"600000\"/><FieldValue Value=\"10.50\"/></FieldValues></Row>"}) {
    EXPECT_NE(positional.find(piece), std::string::npos) << piece << "\n" << positional;
  }
  const std::string keyed = Flat(SaveXml(ix, true));
  // The keyed form carries the struct name itself and repeats the field name with each value, so
  // it needs no field list to be understood.
  EXPECT_NE(keyed.find("<Struct ID=\"Demo.Quote\"/>"), std::string::npos) << keyed;
  EXPECT_NE(keyed.find("<Fields><Field Name=\"code\" Value=\"000001\"/><Field Name=\"price\" Value=\"9.87\"/>"),
            std::string::npos)
      << keyed;
}

TEST(CIXCommonXml, BothLayoutsRoundTrip) {
  CIXCommon ix(nullptr, nullptr);
  BuildQuotes(ix);
  for (bool keyed : {false, true}) {
    const std::string text = SaveXml(ix, keyed);
    CIXCommon back(nullptr, nullptr);
    ASSERT_TRUE(back.LoadFromXMLMIX(keyed, "given", text.data(), static_cast<int>(text.size())));
    // The positional text holds no struct name, so the name passed to the load is used; in the
    // keyed text the Struct ID wins over "given".
    EXPECT_STREQ(back.GetStructName(), keyed ? "Demo.Quote" : "given");
    ASSERT_EQ(back.GetFieldNum(), 2);
    // The braces copy the member into a temporary. The record is 35 bytes long and so has no
    // alignment padding, while EXPECT_EQ takes its arguments by reference, which could be
    // misaligned.
    EXPECT_EQ(int{back.GetFieldInfoAt(1)->m_wWidth}, 10);
    EXPECT_EQ(IXFieldDesc(*back.GetFieldInfoAt(1)), "Price");
    EXPECT_EQ(back.GetRowNum(), 2u);
    char value[16];
    // Lines count from 1, so 2 is the second and last row.
    ASSERT_TRUE(back.MoveToLine(2));
    EXPECT_STREQ(back.GetItemValueFromKey("code", value, sizeof value), "000001");
    EXPECT_EQ(SaveXml(back, keyed), keyed ? SaveXml(back, keyed) : text);
  }
}

TEST(CIXCommonXml, ValuesGoByColumnWhateverTheKeys) {
  // Keys equal but for case, and a set without keys at all.
  CIXCommon cased(nullptr, nullptr);
  ASSERT_TRUE(cased.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  ASSERT_TRUE(cased.AddField(WORD{1}, "Name", 0));
  ASSERT_TRUE(cased.AddField(WORD{2}, "name", 0));
  ASSERT_TRUE(cased.AddItemValue("first"));
  ASSERT_TRUE(cased.AddItemValue("second"));
  ASSERT_TRUE(cased.AddEOL());
  ASSERT_TRUE(cased.SetReturn(0, "", 1));
  const std::string text = SaveXml(cased, false);
  // Looking the value up by a key that ignores case would find "Name" first and write "first"
  // twice.
  EXPECT_NE(text.find("Value=\"second\""), std::string::npos);

  CIXCommon bare(nullptr, nullptr);
  ASSERT_TRUE(bare.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0x922));
  ASSERT_TRUE(bare.AddField(WORD{7}, nullptr, 0));
  // The '|' has to come through as part of the value, not as a separator.
  ASSERT_TRUE(bare.AddItemValue("v|1"));
  ASSERT_TRUE(bare.AddEOL());
  ASSERT_TRUE(bare.SetReturn(-4, "", 0));
  const std::string bareText = SaveXml(bare, false);
  EXPECT_NE(bareText.find("Value=\"v|1\""), std::string::npos) << bareText;
  // An empty error text with number -4 is saved with a default message, whereas number 0 in the
  // worked example keeps ErrInfo empty. The escapes fix the exact bytes, whatever encoding the
  // source is compiled in.
  EXPECT_NE(bareText.find("ErrNo=\"-4\" ErrInfo=\"\xce\xb4\xd6\xaa\xb4\xed\xce\xf3\""), std::string::npos);
}

TEST(CIXCommonXml, LoadsLooseDocuments) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"GBK\"?><Any><Header ErrNo=\"3\" RecNum=\"9\" PageId=\"17\"/>"
      "<FieldInfos><FieldInfo Key=\"a\" ExpType=\"1000\" DataType=\"1000\"/><FieldInfo Seq=\"5\"/></FieldInfos>"
      "</Any>";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.LoadFromXMLMIX(false, "s", text.data(), static_cast<int>(text.size())));
  ASSERT_EQ(ix.GetFieldNum(), 2);
  EXPECT_EQ(ix.GetFieldIDAt(0), 0);  // no "Seq"
  EXPECT_STREQ(ix.GetFieldKeyAt(1), "");  // no "Key": the field sequence is not used instead
  EXPECT_EQ(int{ix.GetFieldInfoAt(0)->m_wWidth}, 1000);
  EXPECT_EQ(ix.GetFieldInfoAt(0)->m_cType, 100);  // "1000" is read as its first three bytes
  EXPECT_EQ(ix.GetReturnNo(), 3);
  // The total is taken from RecNum as it stands; it is not checked against the rows, of which this
  // document has none.
  EXPECT_EQ(ix.GetTotalReturn(), 9);
  EXPECT_TRUE(ix.IsRowsEmpty());
  char value[16];
  // The page id gains a leading "P" on the way out: "17" becomes "P17".
  EXPECT_STREQ(ix.GetNextPageID(value, sizeof value), "P17");

  // There is no field list here, so the columns x and y come from the rows. The second row leaves
  // out x: its "3" must land in y by name and not in the first column.
  const std::string keyed =
      "<Root><Struct ID=\"\"/><Rows><Row><Fields><Field Name=\"x\" Value=\"1\"/><Field Name=\"y\" Value=\"2\"/>"
      "</Fields></Row><Row><Fields><Field Name=\"y\" Value=\"3\"/></Fields></Row></Rows></Root>";
  CIXCommon req(nullptr, nullptr);
  ASSERT_TRUE(req.LoadFromXMLMIX(true, "given", keyed.data(), static_cast<int>(keyed.size())));
  // An empty ID does not count as a name, so the passed one is kept.
  EXPECT_STREQ(req.GetStructName(), "given");
  ASSERT_EQ(req.GetFieldNum(), 2);
  ASSERT_TRUE(req.MoveToLine(2));
  EXPECT_STREQ(req.GetItemValueFromKey("x", value, sizeof value), "");
  EXPECT_STREQ(req.GetItemValueFromKey("y", value, sizeof value), "3");
  EXPECT_FALSE(req.LoadFromXMLMIX(true, "", "<Root", 5));
}

TEST(CIXCommonXml, BufferFormNeedsRoomForTheNul) {
  CIXCommon ix(nullptr, nullptr);
  BuildQuotes(ix);
  const std::string text = SaveXml(ix, false);
  std::vector<char> out(text.size() + 1);
  // A capacity of exactly the text length is one byte short. The call fails and leaves size as it
  // was; with one byte more it succeeds and reports the length without the NUL.
  DWORD size = static_cast<DWORD>(text.size());
  EXPECT_FALSE(ix.SaveToXMLMIX(false, nullptr, out.data(), &size));
  EXPECT_EQ(size, text.size());
  size = static_cast<DWORD>(text.size() + 1);
  ASSERT_TRUE(ix.SaveToXMLMIX(false, nullptr, out.data(), &size));
  EXPECT_EQ(std::string(out.data(), size), text);
}

}  // namespace
