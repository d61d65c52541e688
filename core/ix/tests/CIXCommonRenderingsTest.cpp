/*
 * Builds one answer holding awkward values, saves it in five text forms, loads each into a second
 * CIXCommon and compares the cells with the originals. Build fills the source, a Rendering entry
 * supplies the save and load pair, and the single test runs the table through the same checks. The
 * saved text stays in a string owned by the test, so it is still there while the target is read.
 */
#include "clib/TClibStr.h"
#include "ix/CIXCommon.h"

#include <gtest/gtest.h>

#include "IXDataSetText.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The second value ends in 0xB0 0x5C, a GBK character whose trail byte has the code of a
// backslash, so escaping that works byte by byte would damage it.
const char* const kValues[] = {"a|b\\c\r\n\t", "\xd6\xd0\xce\xc4\xb0\x5c", "", "-42", "x&y=%20"};
// Counts the plain columns only; the password column comes after them, at index 5.
constexpr int kColumns = 5;

// Returns void because the ASSERT macros need it. Both rows are alike, and values must be appended
// in column order, with the password last.
void Build(CIXCommon& ix) {
  ASSERT_TRUE(ix.CreateStructAs("1001", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22));
  const char* const keys[kColumns + 1] = {"text", "gbk", "empty", "long", "marks", "secret"};
  for (WORD id = 1; id <= kColumns + 1; ++id) {
    IXFieldInfo info = {};
    info.m_wFieldID = id;
    info.m_cType = id == 6 ? QOR_DT_PASSWORD : QOR_DT_STRING;
    IXSetFieldDesc(info, "\xc3\xfb");
    ASSERT_TRUE(ix.AddField(&info, keys[id - 1], 0));
  }
  for (int row = 0; row < 2; ++row) {
    for (const char* v : kValues) ASSERT_TRUE(ix.AddItemValue(v));
    ASSERT_TRUE(ix.AddItemValue("pass", true));
    ASSERT_TRUE(ix.AddEOL());
  }
  ASSERT_TRUE(ix.SetReturn(0, "ok", 2));
}

using ixtest::Text;

struct Rendering {
  const char* name;
  // Saves the source and loads the result into the target.
  std::function<bool(CIXCommon& source, CIXCommon& target, std::string& kept)> roundTrip;
};

const Rendering kRenderings[] = {
    {"IX text",
     [](CIXCommon& s, CIXCommon& t, std::string& kept) {
       kept = Text(s);
       return t.CreateStructToNodeRead("0", reinterpret_cast<const BYTE*>(kept.data()),
                                       static_cast<DWORD>(kept.size()));
     }},
    {"MIX",
     [](CIXCommon& s, CIXCommon& t, std::string& kept) {
       // The size variable goes in as the room available and comes back as the length written,
       // which is why the text is cut to it afterwards.
       std::vector<char> out(s.GetIXLength() + 1);
       DWORD size = static_cast<DWORD>(out.size());
       if (!s.SaveToMIX(out.data(), &size)) return false;
       kept.assign(out.data(), size);
       return t.LoadFromMIX(false, "1001", kept.data(), static_cast<DWORD>(kept.size()));
     }},
    {"MOBIX",
     [](CIXCommon& s, CIXCommon& t, std::string& kept) {
       std::vector<char> out(8192);
       DWORD size = static_cast<DWORD>(out.size());
       if (!s.SaveToMOBIX(false, out.data(), &size)) return false;
       kept.assign(out.data(), size);
       return t.LoadFromMOBIX(false, "1001", kept.data(), static_cast<DWORD>(kept.size()));
     }},
    {"JSONMIX",
     [](CIXCommon& s, CIXCommon& t, std::string& kept) {
       TClibStr json;
       s.SaveToJSONMIX(false, nullptr, json);
       kept.assign(json.GetString(), static_cast<size_t>(json.GetLength()));
       return t.LoadFromJSONMIX(false, "1001", kept.data(), static_cast<int>(kept.size()));
     }},
    {"XMLMIX",
     [](CIXCommon& s, CIXCommon& t, std::string& kept) {
       std::vector<char> out(8192);
       DWORD size = static_cast<DWORD>(out.size());
       if (!s.SaveToXMLMIX(false, nullptr, out.data(), &size)) return false;
       kept.assign(out.data(), size);
       return t.LoadFromXMLMIX(false, "1001", kept.data(), static_cast<int>(kept.size()));
     }},
};

TEST(CIXCommonRenderings, EveryRenderingKeepsEveryValue) {
  for (const Rendering& r : kRenderings) {
    SCOPED_TRACE(r.name);
    CIXCommon source(nullptr, nullptr);
    Build(source);
    CIXCommon target(nullptr, nullptr);
    std::string kept;
    ASSERT_TRUE(r.roundTrip(source, target, kept));
    EXPECT_EQ(target.GetReturnNo(), 0);
    ASSERT_EQ(target.GetRowNum(), 2u);
    // A lower bound, so a rendering may bring further columns as long as the six known ones come
    // first.
    ASSERT_GE(target.GetFieldNum(), kColumns + 1);
    ASSERT_TRUE(target.MoveToLine(1));
    for (int row = 0; row < 2; ++row) {
      char value[64];
      for (int c = 0; c < kColumns; ++c) {
        ASSERT_NE(target.GetItemValue(c, value, sizeof value), nullptr) << c;
        EXPECT_EQ(std::string(value), kValues[c]) << c;
      }
      // Checked apart from the loop because the password was added with the extra flag and must be
      // read with it too.
      EXPECT_STREQ(target.GetItemValue(kColumns, value, sizeof value, true), "pass");
      target.MoveNext();
    }
  }
}

}  // namespace
