/*
 * Checks CProtocolTrans in both directions: JSON requests written into packed byte layouts, and
 * answer bodies turned back into JSON. Request cases start from a buffer full of filler and
 * compare it with an Expected image, so a byte wrongly skipped or written shows. Answer cases
 * build their bytes with Body and compare the rendered JSON. The two tests of successful
 * translation also compare the JsonNodePool count before and after, to catch nodes that were not
 * released.
 */
#include "marketdata/CProtocolTrans.h"

#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/JsonNodePool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using TransBytes = std::vector<uint8_t>;

// Non-zero, so a byte the translation zeroed can be told from one it left alone.
constexpr uint8_t kUntouched = 0xAA;
constexpr int kCodePage = 936;

// The bytes a request should hold: every byte the layout leaves alone keeps the caller's
// filler.
struct Expected {
  explicit Expected(size_t n) : bytes(n, kUntouched) {}
  // Lays down the low width bytes, lowest first: U(2, 4464, 2) puts 0x70 at 2 and 0x11 at 3. The
  // width may not exceed 4, because value has 32 bits.
  Expected& U(size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }
  // Writes the text and one closing zero but no padding: "600000" at 4 covers bytes 4 to 10, and
  // byte 11 has to keep the filler.
  Expected& Text(size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) bytes.at(at + i) = static_cast<uint8_t>(text[i]);
    bytes.at(at + text.size()) = 0;
    return *this;
  }
  TransBytes bytes;
};

std::string Render(CJsonVariant* h) {
  TClibStr text;
  CJsonVariant::Render(h, TRUE, text);
  return text.GetString();
}

// The compact rendering of a JSON text, so that expectations need not follow the writer's
// spacing.
std::string Normalised(const std::string& json) {
  CJsonVariant* pJson = CJson::ParseText(json.c_str(), kCodePage, kCodePage);
  std::string text = Render(pJson);
  CJsonVariant::Release(pJson);
  return text;
}

// The JSON an answer body turns into, or "refused" when the translation answers -1.
std::string AnswerJson(WORD wFuncID, const TransBytes& body) {
  // A root with no parent and no key, owned here and released once its text is taken.
  CJsonVariant* pObject = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  const int nResult = CProtocolTrans().StructToJson(wFuncID, body.data(), static_cast<int>(body.size()), pObject);
  std::string json = Render(pObject);
  CJsonVariant::Release(pObject);
  // A refusal counts only if the object is still empty; members added before the -1 give a
  // different text, which fails the comparison and shows them.
  if (nResult == -1) return json == Normalised("{}") ? "refused" : "refused but changed: " + json;
  return nResult == 0 ? json : "result " + std::to_string(nResult);
}

// Builds an answer body by appending, so the order of the calls is the layout, with no alignment
// padding between fields.
struct Body {
  Body& U(uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  // A text field of that width: the text, then zeros.
  Body& Text(const std::string& text, size_t width) {
    // The text may not be longer than width, since it is copied into a field of exactly that size.
    // A text of equal length leaves no closing zero.
    TransBytes field(width, 0);
    std::copy(text.begin(), text.end(), field.begin());
    bytes.insert(bytes.end(), field.begin(), field.end());
    return *this;
  }
  Body& Raw(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  TransBytes bytes;
};

// One 100-byte title record (12 + 80 + 4 + 4) of the 4611 answer. A 12-character title fills its
// field and runs straight into the path.
TransBytes F10Title(const std::string& title, const std::string& path, int32_t offset, int32_t length) {
  return Body()
      .Text(title, 12)
      .Text(path, 80)
      .U(static_cast<uint32_t>(offset), 4)
      .U(static_cast<uint32_t>(length), 4)
      .bytes;
}

TransBytes Joined(std::initializer_list<TransBytes> parts) {
  TransBytes out;
  for (const TransBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(CProtocolTransTest, RequestsAreWrittenFieldByFieldAndLeaveTheRestAlone) {
  // Too long for the field at 11: 21 characters and the zero end at byte 32, just before the text
  // at 33.
  const std::string code30(30, '7');
  // 18 of the 20 characters are kept; with the zero at 46, bytes 47 and 48 stay filler.
  const std::string block20 = "ABCDEFGHIJKLMNOPQRST";
  // Numbers are cut to their field's low bytes: setcode 70000 is 0x11170 and leaves 0x1170, or
  // 4464, in 16 bits, and reserved 258 leaves 2 in one byte. from_order 70000 stays whole because
  // its field has four bytes.
  const struct {
    std::string name;
    WORD func;
    std::string json;
    TransBytes expected;
  } cases[] = {
      {"company titles", 4611, R"({"setcode":1,"code":"600000","reserved":0})",
       Expected(14).U(0, 4611, 2).U(2, 1, 2).Text(4, "600000").U(12, 0, 1).bytes},
      {"company text, market cut to 16 bits", 4612,
       R"({"setcode":70000,"code":"000001","sFilePath":"f10/a.txt","nOffset":1024,"nLength":-1,"whichjbm":3,)"
       R"("reserved":258})",
       Expected(104)
           .U(0, 4612, 2)
           .U(2, 4464, 2)
           .Text(4, "000001")
           .Text(12, "f10/a.txt")
           .U(92, 1024, 4)
           .U(96, 0xFFFFFFFF, 4)
           .U(100, 3, 2)
           .U(102, 2, 1)
           .bytes},
      {"information titles, long code cut", 4630,
       R"({"search_type":2,"from_order":70000,"wantnum":20,"setcode":1,"code":")" + code30 +
           R"(","fl_str":"news","type_id":9})",
       Expected(74)
           .U(0, 4630, 2)
           .U(2, 2, 1)
           .U(3, 70000, 4)
           .U(7, 20, 2)
           .U(9, 1, 2)
           .Text(11, code30.substr(0, 21))
           .Text(33, "news")
           .U(44, 9, 1)
           .bytes},
      {"file part", 4631, R"({"flag":1,"pos":65536,"wantlen":30000,"filename":"zxg/block.dat"})",
       Expected(114).U(0, 4631, 2).U(2, 1, 4).U(6, 65536, 4).U(10, 30000, 4).Text(14, "zxg/block.dat").bytes},
      {"block data, long block id cut", 4632,
       R"({"setcode":0,"code":"399001","blocktype":1,"blockstyle":2,"blockid":")" + block20 + R"("})",
       Expected(49)
           .U(0, 4632, 2)
           .U(2, 0, 2)
           .Text(4, "399001")
           .U(26, 1, 1)
           .U(27, 2, 1)
           .Text(28, block20.substr(0, 18))
           .bytes},
      {"missing and null texts are sent empty", 4632, R"({"code":null})",
       Expected(49).U(0, 4632, 2).U(2, 0, 2).Text(4, "").U(26, 0, 1).U(27, 0, 1).Text(28, "").bytes},
  };
  const int nNodes = JsonNodePool::Instance().GetNodeCount();
  for (const auto& c : cases) {
    CJsonVariant* pJson = CJson::ParseText(c.json.c_str(), kCodePage, kCodePage);
    ASSERT_NE(pJson, nullptr) << c.name;
    TransBytes buffer(256, kUntouched);
    const int nSize = CProtocolTrans().JsonToStruct(pJson, c.func, buffer.data(), static_cast<DWORD>(buffer.size()));
    // Released before the size assertion, because a failing ASSERT leaves the test at once and
    // would keep the nodes.
    CJsonVariant::Release(pJson);
    // Has to be an ASSERT: a result of -1 would make the iterator range and the index below
    // invalid.
    ASSERT_EQ(nSize, static_cast<int>(c.expected.size())) << c.name;
    EXPECT_EQ(TransBytes(buffer.begin(), buffer.begin() + nSize), c.expected) << c.name;
    EXPECT_EQ(buffer.at(static_cast<size_t>(nSize)), kUntouched) << c.name;
  }
  EXPECT_EQ(JsonNodePool::Instance().GetNodeCount(), nNodes) << "every member looked up is given back";
}

TEST(CProtocolTransTest, RequestsWithoutLayoutOrRoomAreRefusedUnwritten) {
  const struct {
    std::string name;
    WORD func;
    DWORD size;
  } cases[] = {
      {"quote function has no layout", 4650, 256},
      {"buffer one byte short", 4612, 103},
      {"empty buffer", 4611, 0},
  };
  for (const auto& c : cases) {
    CJsonVariant* pJson = CJson::ParseText(R"({"setcode":1,"code":"600000"})", kCodePage, kCodePage);
    TransBytes buffer(256, kUntouched);
    // The buffer really holds 256 bytes whatever size is claimed, so a write past the claimed size
    // lands in filler and is caught below.
    EXPECT_EQ(CProtocolTrans().JsonToStruct(pJson, c.func, buffer.data(), c.size), -1) << c.name;
    CJsonVariant::Release(pJson);
    EXPECT_EQ(buffer, TransBytes(256, kUntouched)) << c.name;
  }
}

TEST(CProtocolTransTest, AnswersBecomeJsonMembersInLayoutOrder) {
  // A 10-byte head with a count of 1, then one 372-byte record. The 0x55 byte has no member in the
  // expected JSON; 0xFF and 0x80 check that single bytes are read as signed, giving -1 and -128.
  TransBytes info = Body()
                        .U(7, 4)
                        .U(3, 4)
                        .U(1, 2)
                        .U(11, 4)
                        .U(20261212, 4)
                        .U(93000, 4)
                        .Text("headline", 121)
                        .U(0xFF, 1)
                        .U(0x55, 1)
                        .Text("u", 2)
                        .U(2, 1)
                        .U(0x80, 1)
                        .Text("wire", 31)
                        .U(1, 1)
                        .Text("http://x/1", 201)
                        .bytes;
  // A count of -1 is reported as it stands and gives an empty list. Trailing text ends at a zero
  // or, without one, at the end of the body, and both endings have a case.
  const struct {
    std::string name;
    WORD func;
    TransBytes body;
    std::string json;
  } cases[] = {
      {"no titles", 4611, Body().U(0, 2).bytes, R"({"titlenum":0,"list":[]})"},
      {"two titles, a full-width title stops at its field", 4611,
       Joined({Body().U(2, 2).bytes, F10Title("ABCDEFGHIJKL", "p/1", 0, 10), F10Title("t2", "p/2", 10, -1)}),
       R"({"titlenum":2,"list":[{"sTitle":"ABCDEFGHIJKL","sFilePath":"p/1","nOffset":0,"nLength":10},)"
       R"({"sTitle":"t2","sFilePath":"p/2","nOffset":10,"nLength":-1}]})"},
      {"information count -1", 4630, Body().U(5, 4).U(0, 4).U(0xFFFF, 2).bytes,
       R"({"totalnum":5,"from_order":0,"titlenum":-1,"list":[]})"},
      {"one information title", 4630, info,
       R"({"totalnum":7,"from_order":3,"titlenum":1,"list":[{"rec_id":11,"time_ymd":20261212,"time_hms":93000,)"
       R"("title":"headline","delflag":-1,"unused":"u","show_id":2,"proc_id":-128,"info_src":"wire",)"
       R"("info_format":1,"info_url":"http://x/1"}]})"},
      {"company text to the end of an unterminated body", 4612,
       Body().U(0xFFFF, 2).Text("600000", 8).U(5, 2).Raw("hello").bytes,
       R"({"setcode":-1,"code":"600000","num":5,"buf":"hello"})"},
      {"file part stops at its zero", 4631, Body().U(1, 4).U(3, 4).Raw(std::string("abc\0def", 7)).bytes,
       R"({"flag":1,"num":3,"buf":"abc"})"},
      {"file part with nothing after the head", 4631, Body().U(0, 4).U(0, 4).bytes, R"({"flag":0,"num":0,"buf":""})"},
      {"block data", 4632, Body().U(1, 1).U(0xFE, 1).Text("BK0001", 21).U(4, 4).Raw("a,b,").bytes,
       R"({"blocktype":1,"blockstyle":-2,"blockid":"BK0001","num":4,"buf":"a,b,"})"},
  };
  const int nNodes = JsonNodePool::Instance().GetNodeCount();
  for (const auto& c : cases) EXPECT_EQ(AnswerJson(c.func, c.body), Normalised(c.json)) << c.name;
  EXPECT_EQ(JsonNodePool::Instance().GetNodeCount(), nNodes);
}

TEST(CProtocolTransTest, ShortAnswersAreRefusedWithoutTouchingTheObject) {
  TransBytes oneTitleOfTwo = Joined({Body().U(2, 2).bytes, F10Title("t", "p", 0, 1)});
  // The head counts one record, but only 371 of its 372 bytes follow.
  TransBytes infoCut = Body().U(1, 4).U(0, 4).U(1, 2).Text("", 371).bytes;
  // The cut heads are one byte below the fixed size: 10 bytes for 4630, 12 for 4612, 8 for 4631
  // and 27 for 4632.
  const struct {
    std::string name;
    WORD func;
    TransBytes body;
  } cases[] = {
      {"empty title list", 4611, {}},
      {"one byte of a count", 4611, {1}},
      {"fewer titles than counted", 4611, oneTitleOfTwo},
      {"a counted record one byte short", 4630, infoCut},
      {"information head cut", 4630, TransBytes(9, 0)},
      {"company text head cut", 4612, TransBytes(11, 0)},
      {"file part head cut", 4631, TransBytes(7, 0)},
      {"block head cut", 4632, TransBytes(26, 0)},
      {"quote function has no layout", 4650, TransBytes(200, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(AnswerJson(c.func, c.body), "refused") << c.name;
  CJsonVariant* pObject = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  // A length of 100 does not make up for a null body.
  EXPECT_EQ(CProtocolTrans().StructToJson(4631, nullptr, 100, pObject), -1);
  CJsonVariant::Release(pObject);
}

}  // namespace
