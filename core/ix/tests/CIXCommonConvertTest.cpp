/*
 * Checks what a data set makes of MOBIX, IX and MIX texts and what it writes back. The MOBIX tests
 * go through the helpers LoadMobix and Mobix and compare whole texts, so separators and line ends
 * count too. The IX test needs a dictionary for its columns, while the MIX texts bring their own
 * column line. Sets and dictionaries are local to a test, so the tests can run in any order.
 */
#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "ix/ixfunc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The size goes in as the capacity and comes back as the length written, which is why the string
// is built from both. A failed save gives "<fail>", which then shows up in the comparison.
std::string Mobix(CIXCommon& ix, bool request) {
  std::vector<char> out(4096);
  DWORD size = static_cast<DWORD>(out.size());
  if (!ix.SaveToMOBIX(request, out.data(), &size)) return "<fail>";
  return std::string(out.data(), size);
}

bool LoadMobix(CIXCommon& ix, bool request, const std::string& text) {
  return ix.LoadFromMOBIX(request, "5", text.data(), static_cast<DWORD>(text.size()));
}

// An E line carries its code without the sign: 5 loads as -5 and is saved as 5 again. The "P" with
// nothing behind it is dropped on saving, and the escaped bar in the last case comes out escaped
// once, not twice.
TEST(CIXCommonConvert, MobixStatusForms) {
  struct Case {
    std::string in;
    int code;
    const char* message;
    std::string out;
  } cases[] = {
      {"E|5|no such account|P", -5, "no such account", "E|5|no such account|"},
      {"I|0|done|", 0, "done", "I|0|done|"},
      {"0|1|ok|\r\nF1|code|0|F120|x|1|\r\n600000|a\\sb|\r\n", 0, "ok",
       "0|1|ok|\r\nF1|code|0|F120|x|1|\r\n600000|a\\sb|\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CIXCommon ix(nullptr, nullptr);
    ASSERT_TRUE(LoadMobix(ix, false, c.in));
    EXPECT_EQ(ix.GetReturnNo(), c.code);
    char message[64];
    EXPECT_STREQ(ix.GetErrmsg(message, sizeof message), c.message);
    EXPECT_EQ(Mobix(ix, false), c.out);
  }
}

TEST(CIXCommonConvert, MobixAnswerFieldsAndRows) {
  CIXCommon ix(nullptr, nullptr);
  // The second line holds groups of three: key, description, hidden flag. FsKHH is found as field
  // 120, and the blank before F7 does not matter. The last group has only two parts.
  ASSERT_TRUE(LoadMobix(ix, false, "0|2|m|\r\nFsKHH|client|0| F7|name|1|F9|x\r\n  a|b| \r\nc|d|\r\n"));
  ASSERT_EQ(ix.GetFieldNum(), 2);  // the incomplete third group is ignored
  EXPECT_EQ(ix.GetFieldIDAt(0), 120);
  EXPECT_EQ(ix.GetFieldInfoAt(1)->m_cHidden, 1);
  char value[16];
  EXPECT_STREQ(ix.GetItemValueFromID(120, value, sizeof value), "a");
  EXPECT_STREQ(ix.GetItemValueFromID(7, value, sizeof value), "b");
  EXPECT_EQ(ix.GetRowNum(), 2u);
  EXPECT_EQ(ix.GetTotalReturn(), 2);
  // A "|" in the message is not carried into the status line's fields.
  CIXCommon bar(nullptr, nullptr);
  ASSERT_TRUE(LoadMobix(bar, false, "E|3|a|b|c"));
  char message[16];
  EXPECT_STREQ(bar.GetErrmsg(message, sizeof message), "a");
  CIXCommon written(nullptr, nullptr);
  ASSERT_TRUE(written.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  // A bar would split the status line, so it is written as "/". The code -7 becomes E and 7, and
  // the last argument goes out behind a "P".
  ASSERT_TRUE(written.SetReturn3(-7, "a|b", 0, nullptr, 0, "n|1"));
  EXPECT_EQ(Mobix(written, false), "E|7|a/b|Pn/1");
}

TEST(CIXCommonConvert, MobixAnswerRoundTripsEveryValue) {
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("3", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22));
  // The values hold what could upset the line form: the separator, the escape character, a line
  // end, bytes above 0x7F, nothing at all, a leading blank and a sign.
  const char* const values[] = {"a|b\\c\r\n", "\xd6\xd0\xce\xc4", "", " lead", "-12"};
  for (WORD id = 1; id <= 5; ++id) {
    IXFieldInfo info = {};
    info.m_wFieldID = id;
    IXSetFieldDesc(info, "f");
    ASSERT_TRUE(ix.AddField(&info, nullptr, 0));
  }
  // Values fill the fields in the order they were added, so the first goes to ID 1 and the fifth
  // to ID 5; AddEOL then closes the row.
  for (const char* v : values) ASSERT_TRUE(ix.AddItemValue(v));
  ASSERT_TRUE(ix.AddEOL());
  ASSERT_TRUE(ix.SetReturn(0, "ok", 1));
  std::string text = Mobix(ix, false);
  // The second pass loads what the first loaded set has written, so a value escaped twice or cut
  // on saving would show there.
  for (int pass = 0; pass < 2; ++pass) {
    CIXCommon back(nullptr, nullptr);
    ASSERT_TRUE(LoadMobix(back, false, text));
    char value[32];
    for (WORD id = 1; id <= 5; ++id) {
      // Leading blanks of an item are not part of the MOBIX value.
      const std::string expected = id == 4 ? "lead" : values[id - 1];
      EXPECT_EQ(std::string(back.GetItemValueFromID(id, value, sizeof value)), expected) << id;
    }
    text = Mobix(back, false);
  }
}

TEST(CIXCommonConvert, MobixRequestLines) {
  CIXCommon ix(nullptr, nullptr);
  // Blanks around keys and values go before "%20" is decoded, so "a%20b " gives "a b". The text is
  // cut at "&" first, which lets "%26" stand for one inside a value. The empty line makes no row,
  // the empty item and "=skip" are passed over, and F13 without "=" is an empty value.
  ASSERT_TRUE(LoadMobix(ix, true, "F12 = a%20b &F13=x%26y\r\n\r\nF12=2&&=skip&F13\n"));
  ASSERT_EQ(ix.GetFieldNum(), 2);
  EXPECT_EQ(ix.GetRowNum(), 2u);
  char value[16];
  EXPECT_STREQ(ix.GetItemValueFromID(12, value, sizeof value), "a b");
  EXPECT_STREQ(ix.GetItemValueFromID(13, value, sizeof value), "x&y");
  ASSERT_TRUE(ix.MoveNext());
  EXPECT_STREQ(ix.GetItemValueFromID(13, value, sizeof value), "");
  // The request form percent-encodes what would cut an item, so it loads back the same.
  EXPECT_EQ(Mobix(ix, true), "F12=a b&F13=x%26y\r\nF12=2&F13=\r\n");

  std::string line;
  for (int i = 1; i <= 129; ++i) line += "F" + std::to_string(i) + "=v&";
  CIXCommon many(nullptr, nullptr);
  EXPECT_FALSE(LoadMobix(many, true, line));
  // Cutting the last item leaves F1 to F128, so 128 fields are the most a request may have. The
  // set that refused the longer line takes this one, so a failed load does not spoil it.
  line.resize(line.rfind("F129"));
  EXPECT_TRUE(LoadMobix(many, true, line));
}

TEST(CIXCommonConvert, SecureIdsAreEncipheredByLoadFromIXAndClearedBySaveToIX) {
  CIXDict dict;
  IXFieldInfo fields[2] = {};
  fields[0].m_wFieldID = 134;
  fields[0].m_cType = QOR_DT_PASSWORD;
  fields[1].m_wFieldID = 10;
  fields[1].m_cType = QOR_DT_STRING;
  ASSERT_TRUE(dict.RegisterFieldInfos(fields, 2, false));
  // The clear text names no fields, so this order decides that "acct" belongs to 10 and the secret
  // to 134.
  const WORD ids[] = {10, 134};
  ASSERT_TRUE(dict.RegisterStruct(1000, ids, 2, false));
  const std::string clear = "acct|secret\\s|\r\n";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.LoadFromIX(true, &dict, 1000, clear.data(), static_cast<DWORD>(clear.size())));
  char value[64];
  EXPECT_STREQ(ix.GetItemValueFromID(10, value, sizeof value), "acct");
  // The last argument asks for the clear value; without it, the call below gives the stored form,
  // which has to differ.
  EXPECT_STREQ(ix.GetItemValueFromID(134, value, sizeof value, true), "secret|");
  ASSERT_NE(ix.GetItemValueFromID(134, value, sizeof value), nullptr);
  EXPECT_STRNE(value, "secret|");
  std::vector<char> out(512);
  DWORD size = static_cast<DWORD>(out.size());
  ASSERT_TRUE(ix.SaveToIX(true, &dict, 1000, out.data(), &size));
  EXPECT_EQ(std::string(out.data(), size), clear);
  // The size is now exactly the text's length, and the save is refused: it needs at least one byte
  // more.
  size = static_cast<DWORD>(clear.size());
  EXPECT_FALSE(ix.SaveToIX(true, &dict, 1000, out.data(), &size));
  EXPECT_FALSE(ix.LoadFromIX(true, nullptr, 1000, clear.data(), static_cast<DWORD>(clear.size())));
}

TEST(CIXCommonConvert, MixKeepsTextAndRequestsReencode) {
  const std::string answer = IXVersionLine(2850, "9", "\r\n") + "0|ok|1|||\r\n1,v|\r\nx|\r\n";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.LoadFromMIX(false, "9", answer.data(), static_cast<DWORD>(answer.size())));
  std::vector<char> out(answer.size());
  DWORD size = static_cast<DWORD>(out.size());
  EXPECT_FALSE(ix.SaveToMIX(out.data(), &size));  // no room beyond the used length
  out.resize(answer.size() + 1);
  size = static_cast<DWORD>(out.size());
  ASSERT_TRUE(ix.SaveToMIX(out.data(), &size));
  EXPECT_EQ(std::string(out.data(), size), answer);

  // No dictionary is given here, yet the value of field 134 must be gone from the stored text,
  // while the column line stays as it was.
  const std::string request = IXVersionLine(2834, "Q", "\r\n") + "134,pw|2,name|\r\nclear|n|\r\n";
  CIXCommon req(nullptr, nullptr);
  ASSERT_TRUE(req.LoadFromMIX(true, "Q", request.data(), static_cast<DWORD>(request.size())));
  const std::string text(reinterpret_cast<const char*>(req.GetIXBuffer()), req.GetIXLength());
  EXPECT_EQ(text.find("clear"), std::string::npos);
  EXPECT_NE(text.find("134,pw|2,name|"), std::string::npos);
}

}  // namespace
