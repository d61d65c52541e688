/*
 * Checks the bytes and fields that TcBuildCallRequest writes for the three kinds of call. The
 * fixture supplies a dictionary and a set of login items, and each test fills a TC_CALL_REQUEST,
 * builds it into a TcRequestBuffer and examines the result. Fixed bytes are compared at their
 * offsets, while the IX text behind them is read back with CIXCommon and the same dictionary.
 * TcCallLengthOffset links the two, since the text starts 4 bytes after the offset it gives.
 * dwErrCode has to be 0 before the contents mean anything.
 */
#include "tcapi/TcCallRequest.h"

#include "ix/CIXCommon.h"
#include "tcapi/CTcDict.h"
#include "tcapi/CTcParameterSet.h"
#include "tcapi/tests/TcTestFields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Every field a builder may write, so that what a request carries shows in its values.
const std::vector<WORD> kFields = {7,    110,  120,  121,  123,  125,  134,  138,  800,  1203, 1206, 1207,
                                   1214, 1216, 1226, 1235, 1236, 1237, 1238, 1239, 1248, 1251, 1292};

class CallRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TcTestRegisterFields(m_pDict->GetDict(), kFields));
    // Each struct accepts all of kFields, so a field missing from a request was left out by the
    // builder and not by the dictionary.
    for (WORD id : {98, 100, 112, 500, 801, 804}) {
      ASSERT_TRUE(m_pDict->GetDict().RegisterStruct(id, kFields.data(), static_cast<int>(kFields.size()), false));
    }
    // The items hold non-empty values because Carried takes an empty value for an absent field.
    m_items.strUid = "U1";
    m_items.strLoginUid = "L1";
    m_items.bLoginUidType = 3;
    m_items.password = "pw";
    m_items.secondSecret = "s2";
    m_items.strLoginText = "LT";
    m_items.strField110 = "F110";
    m_items.strMachineInfo = "MI";
    m_items.wClientVersion = 0x060C;
    m_items.wClientBuild = 7;
  }
  void TearDown() override { m_pDict->Release(); }

  // The fields of the built request that hold a value.
  std::set<WORD> Carried(const TcRequestBuffer& buf, const TC_CALL_REQUEST& req, const TC_CALL_BUILT& out) {
    // Skips the 4-byte text length. For a function call with code 4000 the text starts at 39 + 4 =
    // 43.
    const DWORD at = TcCallLengthOffset(req.eKind, req.wCode) + 4;
    CIXCommon rd(&m_pDict->GetDict(), nullptr);
    // dwIxSize counts the closing NUL, which is not part of the text to parse.
    EXPECT_TRUE(rd.CreateStructToHostRead(req.wFuncId, buf.Data() + at, out.dwIxSize - 1));
    std::set<WORD> carried;
    char value[256];
    for (WORD id : kFields) {
      // An empty result means not carried, so a field that was written with an empty value does
      // not show up in the set.
      if (*rd.GetItemValueFromID(id, value, sizeof(value), false, -1) != 0) carried.insert(id);
    }
    return carried;
  }

  CTcDict* m_pDict = new CTcDict();
  TC_CALL_ITEMS m_items;
};

DWORD Read32(const TcRequestBuffer& buf, DWORD at) {
  const BYTE* p = buf.Data() + at;
  // Reads the low byte first. The top byte is cast before the shift because a value of 0x80 or
  // more, such as 0xCA in 0xCAFEF00D, would not fit a signed int after shifting by 24.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

TEST_F(CallRequestTest, FixedBlockCodeBlockAndLengthFollowTheRequestCode) {
  struct Case {
    TcCallKind eKind;
    WORD wCode;
    DWORD dwFuncAt;  // where the function type sits
    DWORD dwLengthAt;
    std::vector<BYTE> codeBlock;
  };
  // From the function type to the code block there are 26 bytes in each kind, so the length sits
  // at dwFuncAt + 26 + the size of the code block. For a client check that gives 18 + 26 = 44 with
  // code 3006, 44 + 32 = 76 with 3017 and 44 + 2 = 46 with 3020. The kinds differ in what stands
  // before the function type.
  const std::vector<Case> cases = {
      {TcCallKind::kClientCheck, 3006, 18, 44, {}},
      {TcCallKind::kClientCheck, 3017, 18, 76, std::vector<BYTE>(32, 0)},
      {TcCallKind::kClientCheck, 3020, 18, 46, {0, 2}},
      {TcCallKind::kSimpleCall, 3013, 14, 40, {}},
      {TcCallKind::kSimpleCall, 3019, 14, 42, {0, 2}},
      {TcCallKind::kFunctionCall, 4000, 13, 39, {}},
      {TcCallKind::kFunctionCall, 3018, 13, 71, std::vector<BYTE>(32, 0)},
      {TcCallKind::kFunctionCall, 3021, 13, 41, {0, 2}},
  };
  TC_REQUEST_VALUES v;
  v.wEntry = 0x1122;
  v.dwLoginBranch = 0x33445566;
  for (int i = 0; i < 6; ++i) v.abMac[i] = static_cast<BYTE>(0xA0 + i);
  v.abIpv4[0] = 10;
  v.abIpv4[3] = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wCode);
    TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
    buf.Zero(0, buf.Size());
    for (DWORD i = 12; i < buf.Size(); ++i) buf.Put8(i, 0xEE);  // the builder must write every fixed byte
    TC_CALL_REQUEST req;
    req.eKind = c.eKind;
    req.wCode = c.wCode;
    req.bFuncType = 0;
    req.wFuncId = 500;
    req.dwCallSerial = 0x01020304;
    req.dwServerStartup = 0xCAFEF00D;
    const TC_CALL_BUILT out = TcBuildCallRequest(buf, v, *m_pDict, req, m_items);
    ASSERT_EQ(out.dwErrCode, 0u) << out.strError;
    EXPECT_EQ(TcCallLengthOffset(c.eKind, c.wCode), c.dwLengthAt);
    const BYTE* p = buf.Data();
    const DWORD f = c.dwFuncAt;
    EXPECT_EQ(p[f], 0);
    EXPECT_EQ(p[f + 1] | (p[f + 2] << 8), 500);
    EXPECT_EQ(Read32(buf, f + 3), 0x33445566u);
    EXPECT_EQ(std::vector<BYTE>(p + f + 7, p + f + 13), std::vector<BYTE>(v.abMac, v.abMac + 6));
    EXPECT_EQ(std::vector<BYTE>(p + f + 13, p + f + 17), std::vector<BYTE>(v.abIpv4, v.abIpv4 + 4));
    EXPECT_EQ(Read32(buf, f + 17), 0x01020304u);
    // The three bytes are joined with OR, so the result is zero only if each of them is; a
    // leftover 0xEE would show.
    EXPECT_EQ(p[f + 23] | p[f + 24] | p[f + 25], 0);
    // The range runs from the end of the fixed part to the length field, so it proves both the
    // content and the size of the code block, including that it is empty for 3006, 3013 and 4000.
    EXPECT_EQ(std::vector<BYTE>(p + f + 26, p + c.dwLengthAt), c.codeBlock);
    if (c.eKind == TcCallKind::kClientCheck) {
      EXPECT_EQ(Read32(buf, 12), 0xCAFEF00Du);
      EXPECT_EQ(p[16] | (p[17] << 8), 0x1122);
    } else if (c.eKind == TcCallKind::kSimpleCall) {
      EXPECT_EQ(p[12] | (p[13] << 8), 0x1122);
    } else {
      EXPECT_EQ(p[12], 0);
    }
    EXPECT_EQ(Read32(buf, c.dwLengthAt), out.dwIxSize);
    EXPECT_EQ(p[c.dwLengthAt + 4 + out.dwIxSize - 1], 0);  // the text ends with its NUL
    // The body length leaves out the fixed part: it counts the code block, the 4-byte length field
    // and the text with its NUL. For 3020 that is 2 + 4 + dwIxSize.
    EXPECT_EQ(out.dwBodyLength, c.codeBlock.size() + 4 + out.dwIxSize);
  }
}

TEST_F(CallRequestTest, EachFunctionCarriesItsOwnItems) {
  struct Case {
    TcCallKind eKind;
    BYTE bType;
    WORD wId;
    std::set<WORD> carried;
  };
  // Builds an expected set from the three fields found in each of these requests, the two that the
  // login and simple calls add, and the row's own extras.
  auto with = [&](const std::set<WORD>& extra, bool bCommonLogin) {
    std::set<WORD> all = {1203, 1206, 1251};
    if (bCommonLogin) all.insert({1214, 1216});
    all.insert(extra.begin(), extra.end());
    return all;
  };
  const std::vector<Case> cases = {
      // A login with function 98 identifies the user through 1236-1239.
      {TcCallKind::kClientCheck, 0, 98, with({1236, 1237, 1238, 1239, 1248, 1235}, true)},
      {TcCallKind::kClientCheck, 0, 100, with({120, 134, 125, 123, 138, 1248, 1235}, true)},
      // The session exchange carries the session fields and none of 1236-1239.
      {TcCallKind::kFunctionCall, 0, 112, with({120, 134, 125, 123, 138, 110, 1235}, false)},
      {TcCallKind::kFunctionCall, 1, 804, with({800, 120, 134, 110, 1235}, false)},
      {TcCallKind::kFunctionCall, 1, 801, with({800, 120, 134, 110}, false)},
      {TcCallKind::kSimpleCall, 2, 500, with({1248, 1235, 1236, 1237, 1238, 1239}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wId);
    TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
    TC_CALL_REQUEST req;
    req.eKind = c.eKind;
    // These are the codes without a code block. Carried needs the kind and code of the same
    // request to find where the text starts.
    req.wCode = c.eKind == TcCallKind::kClientCheck ? 3006 : c.eKind == TcCallKind::kSimpleCall ? 3013 : 4000;
    req.bFuncType = c.bType;
    req.wFuncId = c.wId;
    const TC_CALL_BUILT out = TcBuildCallRequest(buf, TC_REQUEST_VALUES(), *m_pDict, req, m_items);
    ASSERT_EQ(out.dwErrCode, 0u) << out.strError;
    // Whole sets are compared, so a field too many fails the test just like a missing one.
    EXPECT_EQ(Carried(buf, req, out), c.carried);
  }
}

TEST_F(CallRequestTest, MachineInformationFollowsTheModelSwitch) {
  m_items.bRequestOption = 1;
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  TC_CALL_REQUEST req;
  req.bFuncType = 1;
  req.wFuncId = 804;
  const TC_CALL_BUILT out = TcBuildCallRequest(buf, TC_REQUEST_VALUES(), *m_pDict, req, m_items);
  ASSERT_EQ(out.dwErrCode, 0u);
  // With the option at its default, function 804 does carry 1235, as the table above shows, so its
  // absence here comes from bRequestOption alone.
  EXPECT_EQ(Carried(buf, req, out).count(1235), 0u);
}

TEST_F(CallRequestTest, SecretsTravelOnlyEnciphered) {
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  m_items.password = "plainpw123";
  TC_CALL_REQUEST req;
  req.eKind = TcCallKind::kClientCheck;
  req.wCode = 3006;
  req.wFuncId = 100;
  const TC_CALL_BUILT out = TcBuildCallRequest(buf, TC_REQUEST_VALUES(), *m_pDict, req, m_items);
  ASSERT_EQ(out.dwErrCode, 0u);
  // The string is made with an explicit size because the request contains NULs; a C string would
  // end at the first one and the search would miss the rest.
  const std::string body(reinterpret_cast<const char*>(buf.Data()), buf.Size());
  EXPECT_EQ(body.find("plainpw123"), std::string::npos);
}

TEST_F(CallRequestTest, FailuresLeaveNothingToSend) {
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  TC_CALL_REQUEST req;
  req.bFuncType = 3;
  req.wFuncId = 777;  // not in the dictionary
  TC_CALL_BUILT out = TcBuildCallRequest(buf, TC_REQUEST_VALUES(), *m_pDict, req, m_items);
  EXPECT_EQ(out.dwErrCode, 10007u);
  EXPECT_EQ(out.dwBodyLength, 0u);
  // A request error names the function type and the function id itself, 3-777, whereas an answer
  // error names the id plus one.
  EXPECT_EQ(out.strError, "创建数据字典实例(3-777)失败，当前功能不被支持。");

  // Parameters that fill the request buffer fail with 10008 and never run past it.
  CTcParameterSet params;
  ASSERT_TRUE(params.SetString(7, std::string(3000, 'x').c_str()));
  // Function 500 is in the dictionary, so the build gets past the lookup that stopped 777 and
  // fails only when 3000 characters meet a buffer of 1024 bytes.
  req.wFuncId = 500;
  req.pCallerParams = &params;
  TcRequestBuffer small(1024);
  out = TcBuildCallRequest(small, TC_REQUEST_VALUES(), *m_pDict, req, m_items);
  EXPECT_EQ(out.dwErrCode, 10008u);
  EXPECT_EQ(out.strError, "参数太多或者太长,导致缓冲区溢出。");
  EXPECT_EQ(out.dwBodyLength, 0u);
}

TEST_F(CallRequestTest, PagingFlagAndPagePosition) {
  CTcParameterSet params;
  ASSERT_TRUE(params.SetLong(1226, 1));
  TcRequestBuffer buf(TcRequestBuffer::kLargeSize);
  TC_CALL_REQUEST req;
  req.bFuncType = 2;
  req.wFuncId = 500;
  req.pCallerParams = &params;
  req.strPagePosition = "40";
  const TC_CALL_BUILT out = TcBuildCallRequest(buf, TC_REQUEST_VALUES(), *m_pDict, req, m_items);
  ASSERT_EQ(out.dwErrCode, 0u);
  // The flag comes from the caller's own parameter 1226 and not from a member of the request.
  EXPECT_TRUE(out.bPageFlag);
  CIXCommon rd(&m_pDict->GetDict(), nullptr);
  // 43 is the length offset 39 of a function call without a code block, plus the 4 bytes of the
  // length. The page position travels as field 1207 of the text.
  ASSERT_TRUE(rd.CreateStructToHostRead(WORD{500}, buf.Data() + 43, out.dwIxSize - 1));
  char value[16];
  EXPECT_STREQ(rd.GetItemValueFromID(1207, value, sizeof(value), false, -1), "40");
}

}  // namespace
