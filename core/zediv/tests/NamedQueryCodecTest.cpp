/*
 * Checks the pure text and byte conversions behind named queries, with no engine or connection.
 * Two builders make what a request carries, the option part and the account check body, and give
 * no value when the input does not fit. Two readers take an answer apart, yielding the relation
 * info or a code with its text. NamedQueryJobTest.cpp runs the same formats through whole jobs.
 */
#include "zediv/NamedQueryCodec.h"

#include "foundation/Bytes.h"
#include "zediv/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nq = qor::zediv::namedquery;

namespace {

TEST(NamedQueryCodec, OptionPartUpTo254Bytes) {
  const auto part = nq::BuildOptionPart("checkacc", "{\"RIR\":\"1\"}");
  ASSERT_TRUE(part.has_value());
  // The length is given because the text holds NULs, at which a plain literal would be cut: 8 + 1
  // + 11 + 1 = 21.
  EXPECT_EQ(*part, std::string("checkacc\0{\"RIR\":\"1\"}\0", 21));
  EXPECT_EQ(nq::BuildOptionPart("n", ""), std::string("n\0\0", 3));
  // 252 + 2 NULs = 254 fits, one more does not.
  EXPECT_TRUE(nq::BuildOptionPart(std::string(200, 'n'), std::string(52, 'j')).has_value());
  EXPECT_FALSE(nq::BuildOptionPart(std::string(200, 'n'), std::string(53, 'j')).has_value());
}

TEST(NamedQueryCodec, RelationInfoFromAnAnswersOptionPart) {
  const struct {
    std::string option;
    std::optional<std::string> ri;
  } cases[] = {
      {R"({"RI":"route-7"})", "route-7"},
      {R"({"x":1,"RI":"a b"})", "a b"},
      {R"({"RI":12})", "12"},
      {R"({"RI":null})", std::nullopt},
      {R"({"RIR":"1"})", std::nullopt},
      {R"(["RI"])", std::nullopt},
      {"{not json", std::nullopt},
      {"", std::nullopt},
  };
  // A number is accepted and comes back as text, while null, a missing key, a non-object and
  // broken JSON all mean no relation info.
  for (const auto& c : cases) EXPECT_EQ(nq::ReadRelationInfo(platform::toBytes(c.option)), c.ri) << c.option;
}

TEST(NamedQueryCodec, AccountCheckBodyKeepsEveryValueInItsField) {
  nq::AccountInfo info{"1", "2", "acc", "sid", "pw", "r", "l"};
  EXPECT_EQ(nq::BuildCheckAccBody(info),
            "{'BTYPE':1 ,'ATYPE':2,'AID':'acc','SID':'sid','PSWD':'pw','RYYB':'r','LYYB':'l'}");
  // Quotes and backslashes get a backslash in front, so a value such as p\',' cannot end its field
  // early and start another.
  info.AID = "a'b";
  info.PSWD = R"(p\',')";
  EXPECT_EQ(nq::BuildCheckAccBody(info),
            R"({'BTYPE':1 ,'ATYPE':2,'AID':'a\'b','SID':'sid','PSWD':'p\\\',\'','RYYB':'r','LYYB':'l'})");
  // BTYPE is written without quotes, so escaping cannot help there: a comma, quote, space or colon
  // makes the whole build fail. An empty type is accepted.
  for (const char* type : {"1,'AID':'x'", "1 ", "a'", "", "x.y-z_9"}) {
    info.BTYPE = type;
    const bool plain = std::string(type).find_first_of(",' :") == std::string::npos;
    EXPECT_EQ(nq::BuildCheckAccBody(info).has_value(), plain) << type;
  }
}

TEST(NamedQueryCodec, AccountCheckAnswers) {
  const std::string noBody = "\xca\xfd\xbe\xdd\xb0\xfc\xb4\xed\xa1\xa3";
  const std::string badLength = "\xca\xfd\xbe\xdd\xb0\xfc\xb8\xf1\xca\xbd\xb4\xed(\xb3\xa4\xb6\xc8)\xa1\xa3";
  const std::string failed = "CheckACC \xca\xa7\xb0\xdc";
  // The length is judged before the text: a wrong length gives badLength even around a good
  // answer, while a right length around broken or empty text gives failed. An empty body has a
  // message of its own.
  const struct {
    std::vector<BYTE> body;
    int code;
    std::string text;
  } cases[] = {
      {platform::toBytes(zedivtest::LengthAndText("[[0, 'ok', 'x']]")), 0, ""},
      {platform::toBytes(zedivtest::LengthAndText("[[1, 'denied']]")), 10014, failed},
      {platform::toBytes(zedivtest::LengthAndText("[[0, 'ok']]", 1)), 10014, badLength},
      {platform::toBytes(zedivtest::LengthAndText("[[0, 'ok']]", -1)), 10014, badLength},
      {platform::toBytes(zedivtest::LengthAndText("[[0,")), 10014, failed},
      {platform::toBytes(zedivtest::LengthAndText("")), 10014, failed},
      {{1, 0}, 10014, badLength},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 10014, badLength},  // no wrap round to 3
      {{}, 10014, noBody},
  };
  for (const auto& c : cases) {
    const nq::CheckAccResult r = nq::ReadCheckAccAnswer(c.body);
    EXPECT_EQ(r.nCode, c.code) << c.body.size();
    EXPECT_EQ(r.strText, c.text) << c.body.size();
  }
}

}  // namespace
