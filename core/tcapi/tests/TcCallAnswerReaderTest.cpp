/*
 * Checks what happens to a call answer once its frame has arrived: paging of result rows, and the
 * spreading of a login answer into a client. CallAnswerTest feeds frames to
 * TcCallAnswerReader::ReadPage, which collects rows in one result set across calls and asks for
 * the next page through a callback that the tests count. LoginResultTest builds answers with
 * nested data sets, applies them with TcLoginResult::Apply and looks at the client's saved
 * configuration or the events its model raised. In both, 0 means failed and 2 complete; ReadPage
 * also returns 1 when another page was requested.
 */
#include "tcapi/TcCallAnswerReader.h"

#include "ix/CIXCommon.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcResultSet.h"
#include "tcapi/TcLoginResult.h"
#include "tcapi/tests/TcTestBytes.h"
#include "tcapi/tests/TcTestFields.h"
#include "tcserver/TcServer.h"
#include "TcTestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fields 20 and 21 and the structs given.
void Register(CIXDict& dict, const std::vector<std::pair<WORD, std::vector<WORD>>>& structs) {
  const IXFieldInfo infos[] = {TcTestField(20), TcTestField(21)};
  // The fields are registered before the structs that refer to them. A failed ASSERT leaves only
  // this helper, not the test that called it.
  ASSERT_TRUE(dict.RegisterFieldInfos(infos, 2, false));
  for (const auto& [id, fields] : structs) {
    ASSERT_TRUE(dict.RegisterStruct(id, fields.data(), static_cast<int>(fields.size()), false));
  }
}

// A function-call answer (code 4000) around an IX text.
std::string FuncAnswer(const std::string& ix, LONG nReturn = 0) {
  // The stated text length counts the closing NUL, so "ab" is sent with length 3 and three bytes.
  const std::string body =
      TcTestLe32(static_cast<DWORD>(nReturn)) + TcTestLe32(static_cast<DWORD>(ix.size() + 1)) + ix + '\0';
  return tcserver::TcServer::answerFrame(3, 4000, body);
}

class CallAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An answer is read with the struct numbered one above the function: calls of 500 use 501.
    // That is why function 600 below fails over a missing 601.
    Register(m_pDict->GetDict(), {{500, {20}}, {501, {20, 21}}});
    m_page.wFuncId = 500;
    m_page.bFuncType = 2;
    m_page.pDict = m_pDict;
    m_result.Reset(18, 2, 500, nullptr);
  }
  void TearDown() override { m_pDict->Release(); }

  // Runs one page through the reader with the fixture's result set, so rows add up from call to
  // call. The callback stands for sending the next request: it only counts and reports success.
  int Page(const std::string& frame, bool bFirst, int* pnSent, TC_ANSWER_ERROR* pError) {
    return TcCallAnswerReader::ReadPage(
        TcAnswer(TcTestSpan(frame)), m_page, m_result, bFirst,
        [pnSent] {
          ++*pnSent;
          return true;
        },
        pError);
  }

  CTcDict* m_pDict = new CTcDict();
  TC_CALL_PAGE m_page;
  CTcResultSet m_result;
};

TEST_F(CallAnswerTest, AMultiPageCallAsksForTheNextPageUntilItIsWhole) {
  int nSent = 0;
  TC_ANSWER_ERROR error;
  // Two of the five promised rows are in, so the next page is requested. The second page brings 2
  // + 3 = 5, which completes the call without another request.
  EXPECT_EQ(Page(FuncAnswer(TcTestPageText(0, "msg", 5, {"a|1|", "b|2|"})), true, &nSent, &error), 1);
  EXPECT_EQ(nSent, 1);
  EXPECT_EQ(Page(FuncAnswer(TcTestPageText(0, "msg", 5, {"c|3|", "d|4|", "e|5|"})), false, &nSent, &error), 2);
  EXPECT_EQ(nSent, 1);
  EXPECT_EQ(m_result.GetMergedRows(), 5);
}

TEST_F(CallAnswerTest, APageWithoutRowsEndsThePaging) {
  // The server keeps promising five rows and sends none: the call ends instead of asking on.
  int nSent = 0;
  TC_ANSWER_ERROR error;
  EXPECT_EQ(Page(FuncAnswer(TcTestPageText(0, "msg", 5, {"a|1|"})), true, &nSent, &error), 1);
  EXPECT_EQ(Page(FuncAnswer(TcTestPageText(0, "msg", 5, {})), false, &nSent, &error), 2);
  EXPECT_EQ(nSent, 1);
}

TEST_F(CallAnswerTest, ErrorsOfTheAnswerCompleteTheCall) {
  int nSent = 0;
  TC_ANSWER_ERROR error;
  EXPECT_EQ(Page(FuncAnswer(TcTestPageText(-8, "msg", 0, {})), true, &nSent, &error), 0);
  EXPECT_EQ(error.dwType, 6u);
  EXPECT_EQ(error.dwCode, static_cast<DWORD>(-8));
  EXPECT_EQ(error.strText, "msg");

  m_page.bReport = false;  // the return number stays in the result set
  // The result set is emptied so that the -8 found below comes from this page and not from the one
  // before.
  m_result.Reset(18, 2, 500, nullptr);
  EXPECT_EQ(Page(FuncAnswer(TcTestPageText(-8, "msg", 0, {})), true, &nSent, &error), 2);
  EXPECT_EQ(m_result.GetReturnNo(), -8);

  m_page.wFuncId = 600;  // the dictionary has no answer struct 601
  EXPECT_EQ(Page(FuncAnswer(TcTestPageText(0, "msg", 1, {"a|1|"})), true, &nSent, &error), 0);
  EXPECT_EQ(error.dwCode, 10009u);
  EXPECT_EQ(error.strText, "创建数据字典实例(2-601)失败，当前功能不被支持。");
  // None of the three answers in this test led to a request for another page, although each was
  // read as a first page.
  EXPECT_EQ(nSent, 0);
}

// The login answer is spread into a real client of a model in a temporary home.
struct LoginResultTest : ::testing::Test {
  TcTestHome home;
  std::unique_ptr<CTcCliModel> model;
  CTcClient* client = nullptr;
  // Client events the model raised: (event, first argument).
  static std::vector<std::pair<int, INT_PTR>>& Events() {
    static std::vector<std::pair<int, INT_PTR>> events;
    return events;
  }
  static INT_PTR OnEvent(CTcCliModel*, void*, int nEvent, DWORD, INT_PTR nArg1, INT_PTR) {
    Events().emplace_back(nEvent, nArg1);
    return 0;
  }

  LoginResultTest() {
    model = std::make_unique<CTcCliModel>(nullptr, nullptr, nullptr, nullptr, 0, 14, 1, home.Host());
    client = model->CreateClient(0);
  }
  // The client is destroyed through its model, so this must happen while the model still exists;
  // the members go only after this body, the model before the home because it was declared later.
  ~LoginResultTest() override { model->DestroyClient(client); }

  std::string Config() {
    std::vector<char> buffer(1 << 16);
    // A result of zero or below becomes an empty string, so a failed save shows up as a missing
    // section.
    const int n = client->SaveConfig(buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
  }

  // A login answer of struct 99 whose row holds one nested data set.
  std::string LoginAnswer(const char* lpszNested, int nNestedReturn) {
    // EXPECT is used throughout because ASSERT cannot stand in a function that returns a value.
    // The nested set gets its row and its return number before it is put into the outer row.
    CIXCommon outer(nullptr, nullptr);
    EXPECT_TRUE(outer.CreateStructAs("99", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
    for (WORD id : {WORD{1240}, WORD{1241}, WORD{1242}}) EXPECT_TRUE(outer.AddField(id, nullptr, 0));
    CIXCommon nested(nullptr, nullptr);
    std::vector<BYTE> inner(512);
    EXPECT_TRUE(nested.CreateStructToRSWrite(lpszNested, inner.data(), static_cast<DWORD>(inner.size()), true, &outer));
    EXPECT_TRUE(nested.AddField(WORD{5}, "five", 0));
    EXPECT_TRUE(nested.AddItemValue("V5"));
    EXPECT_TRUE(nested.AddEOL());
    EXPECT_TRUE(nested.SetReturn(nNestedReturn, "nested says no", 1));
    EXPECT_TRUE(outer.AddItemIXCommonValue(&nested, false));
    EXPECT_TRUE(outer.AddEOL());
    // The outer return number stays 0, so a refusal can only come from the nested set.
    EXPECT_TRUE(outer.SetReturn(0, "", 1));
    return std::string(reinterpret_cast<const char*>(outer.GetIXBuffer()), outer.GetIXLength());
  }
};

TEST_F(LoginResultTest, Struct101SkipsTheRowWalkAndTellsTheOwner) {
  Events().clear();
  model->SetClientEventCallback(&LoginResultTest::OnEvent, 0);
  // The answer has rows that would fail the walk: they must not be read.
  CIXDict dict;
  Register(dict, {{101, {20}}});
  CIXCommon answer(&dict, nullptr);
  const std::string text = TcTestPageText(0, "msg", 1, {"x|"});
  ASSERT_TRUE(answer.CreateStructToNodeRead("101", reinterpret_cast<const BYTE*>(text.data()),
                                            static_cast<DWORD>(text.size())));
  int job = 0;
  TC_ANSWER_ERROR error;
  // Struct 101 completes although its row holds no nested set, the very thing that fails struct 99
  // in the last test. The owner is told through event 6, whose first argument is the address of
  // job.
  EXPECT_EQ(TcLoginResult::Apply(*client, answer, 101, TC_PEER_FACTS(), &job, &error), 2);
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().back(), std::make_pair(6, reinterpret_cast<INT_PTR>(&job)));
  model->SetClientEventCallback(nullptr, 0);
}

TEST_F(LoginResultTest, NestedSetsAreFiledByTheirStructId) {
  struct Case {
    const char* nested;
    const char* section;
  };
  // Two struct ids have sections of their own; another id is filed under MoreInfos_ followed by
  // the id, as 777 shows.
  for (const Case& c : {Case{"909", "Yhxxs"}, Case{"1123", "Gddms"}, Case{"777", "MoreInfos_777"}}) {
    SCOPED_TRACE(c.nested);
    const std::string text = LoginAnswer(c.nested, 0);
    CIXCommon answer(nullptr, nullptr);
    ASSERT_TRUE(answer.CreateStructToNodeRead("99", reinterpret_cast<const BYTE*>(text.data()),
                                              static_cast<DWORD>(text.size())));
    TC_ANSWER_ERROR error;
    EXPECT_EQ(TcLoginResult::Apply(*client, answer, 99, TC_PEER_FACTS(), nullptr, &error), 2) << error.strText;
    const std::string config = Config();
    EXPECT_NE(config.find(c.section), std::string::npos) << config;
    EXPECT_NE(config.find("V5"), std::string::npos);
  }
}

TEST_F(LoginResultTest, ANestedErrorOrAnUnreadableRowFailsTheLogin) {
  const std::string refused = LoginAnswer("909", -5);
  CIXCommon answer(nullptr, nullptr);
  ASSERT_TRUE(answer.CreateStructToNodeRead("99", reinterpret_cast<const BYTE*>(refused.data()),
                                            static_cast<DWORD>(refused.size())));
  TC_ANSWER_ERROR error;
  // The outer answer reports success, yet the nested -5 and its message become the error of the
  // whole login.
  EXPECT_EQ(TcLoginResult::Apply(*client, answer, 99, TC_PEER_FACTS(), nullptr, &error), 0);
  EXPECT_EQ(error.dwType, 6u);
  EXPECT_EQ(error.dwCode, static_cast<DWORD>(-5));
  EXPECT_EQ(error.strText, "nested says no");

  // A row without a nested data set.
  const std::string plain = TcTestPageText(0, "msg", 1, {"x|"});
  CIXDict dict;
  Register(dict, {{99, {20}}});
  CIXCommon flat(&dict, nullptr);
  ASSERT_TRUE(
      flat.CreateStructToNodeRead("99", reinterpret_cast<const BYTE*>(plain.data()), static_cast<DWORD>(plain.size())));
  EXPECT_EQ(TcLoginResult::Apply(*client, flat, 99, TC_PEER_FACTS(), nullptr, &error), 0);
  EXPECT_EQ(error.dwCode, 10002u);
  EXPECT_EQ(error.strText, "创建客户校验结果集失败，可能是接口版本不一致。");
}

}  // namespace
