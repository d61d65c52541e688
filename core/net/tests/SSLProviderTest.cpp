/*
 * Pins down how a provider without SSL behaves: its operations return 3, write zero through the
 * out-pointers they are given, and describe themselves as "ssl not support". These answers are
 * checked on a CSSLProviderAPI built directly and on the one a TestSkepModel hands out. The last
 * test goes the other way, with the model passing SPI calls on to whatever SetSPITarget was given,
 * and RecordingTarget noting what arrives.
 */
#include "TestSkepModel.h"
#include "net/CSSLProviderAPI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using skeptest::TestSkepModel;

TEST(SSLProviderTest, NotSupportedTextIsCutToTheBuffer) {
  CSSLProviderAPI api;
  struct Case {
    int nSize;
    std::string expected;
  };
  // The size counts the terminating zero: 5 leaves four characters, "ssl ", and 1 leaves just the
  // terminator. The text has 15 characters, so 16 is the smallest size that holds it whole.
  const Case cases[] = {{5, "ssl "}, {1, ""}, {16, "ssl not support"}, {64, "ssl not support"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSize);
    char szText[64];
    // With 'z' everywhere, a missing terminator shows up as extra characters instead of being
    // hidden by a zero that was already there.
    std::memset(szText, 'z', sizeof(szText));
    EXPECT_EQ(api.GetErrorText(nullptr, szText, c.nSize), 0);
    EXPECT_EQ(std::string(szText), c.expected);
    std::memset(szText, 'z', sizeof(szText));
    LONG nResult = 0;
    EXPECT_EQ(api.GetLastResult(&nResult, szText, c.nSize), 0);
    EXPECT_EQ(nResult, 3);
    EXPECT_EQ(std::string(szText), c.expected);
  }
  // A null buffer and a size of 0 are both accepted. With size 0 not even a terminator is written,
  // so "abc" survives.
  EXPECT_EQ(api.GetErrorText(nullptr, nullptr, 10), 0);
  char szUntouched[4] = "abc";
  EXPECT_EQ(api.GetErrorText(nullptr, szUntouched, 0), 0);
  EXPECT_STREQ(szUntouched, "abc");
}

TEST(SSLProviderTest, EveryOperationAnswersNotSupportedAndClearsOutValues) {
  TestSkepModel model;
  ISSLProviderAPI* pApi = model.GetSSLProviderAPI();
  ASSERT_NE(pApi, nullptr);
  EXPECT_EQ(pApi->Query(), 0);
  EXPECT_EQ(pApi->Version(), 0);
  EXPECT_EQ(pApi->Flags(), 0);
  EXPECT_EQ(pApi->Open(nullptr, nullptr), 3);
  EXPECT_EQ(pApi->CreateContext(nullptr, nullptr, nullptr), 3);
  EXPECT_EQ(pApi->SetHostName(nullptr, nullptr), 3);
  // Starts non-zero so that the 0 found later must have been written by the call; nOut is set to 5
  // again before each call for the same reason.
  BYTE bDone = 1;
  EXPECT_EQ(pApi->Handshake(nullptr, nullptr, nullptr, &bDone), 3);
  EXPECT_EQ(bDone, 0);
  bDone = 1;
  EXPECT_EQ(pApi->IsHandshakeDone(&bDone), 3);
  EXPECT_EQ(bDone, 0);
  EXPECT_EQ(pApi->IsHandshakeDone(nullptr), 3);
  LONG nOut = 5;
  EXPECT_EQ(pApi->Encrypt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nOut), 3);
  EXPECT_EQ(nOut, 0);
  nOut = 5;
  EXPECT_EQ(pApi->Decrypt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nOut), 3);
  EXPECT_EQ(nOut, 0);
  nOut = 5;
  EXPECT_EQ(pApi->Pending(nullptr, nullptr, nullptr, nullptr, nullptr, &nOut), 3);
  EXPECT_EQ(nOut, 0);
}

TEST(SSLProviderTest, ModelMakesNoContext) {
  TestSkepModel model;
  BYTE bSysError = 1;
  char szText[32] = "stale";
  EXPECT_EQ(model.CreateSSLContext("c", "h", 443, 3, nullptr, nullptr, nullptr, &bSysError, szText, sizeof(szText)),
            nullptr);
  EXPECT_EQ(bSysError, 0);
  EXPECT_STREQ(szText, "ssl not support");
  model.ReleaseSSLContext(nullptr);
  // Null reads back as an empty string, not as a null pointer, which EXPECT_STREQ would tell
  // apart.
  model.SetProviderText(nullptr);
  EXPECT_STREQ(model.GetProviderText(), "");
  model.SetProviderText("p1");
  EXPECT_STREQ(model.GetProviderText(), "p1");
}

class RecordingTarget : public ISSLProviderSPI {
 public:
  INT_PTR ReservedSPIQuery() override { return 0; }
  INT_PTR SPIForward1(void* p1, void*, void*, void*) override { return Seen(1, p1); }
  INT_PTR SPIForward2(void* p1, void*, void*, void*) override { return Seen(2, p1); }
  INT_PTR SPIForward3(void* p1, void*, void*, void*) override { return Seen(3, p1); }
  INT_PTR SPIForward4(void* p1, void*, void*, void*) override { return Seen(4, p1); }
  INT_PTR SPIForward5(void* p1, void*, void*, void*) override { return Seen(5, p1); }
  // Records the fourth argument where the others record the first, so the last position is checked
  // too.
  INT_PTR SPIForward6(void*, void*, void*, void* p4) override { return Seen(6, p4); }
  int m_nLast = 0;
  void* m_pArg = nullptr;

 private:
  INT_PTR Seen(int n, void* p) {
    m_nLast = n;
    m_pArg = p;
    // The result names the call: 103 from the model means SPIForward3 was reached and its return
    // value came back unchanged.
    return 100 + n;
  }
};

TEST(SSLProviderTest, SPIOperationsGoToTheTarget) {
  TestSkepModel model;
  int nArg = 0;
  // Without a target the answer is 0, which cannot be mistaken for the 101 to 106 of a
  // RecordingTarget.
  EXPECT_EQ(model.SPIForward3(&nArg, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(model.ReservedSPIQuery(), 0);
  RecordingTarget target;
  model.SetSPITarget(&target);
  EXPECT_EQ(model.SPIForward3(&nArg, nullptr, nullptr, nullptr), 103);
  EXPECT_EQ(target.m_nLast, 3);
  EXPECT_EQ(target.m_pArg, &nArg);
  EXPECT_EQ(model.SPIForward6(nullptr, nullptr, nullptr, &nArg), 106);
  EXPECT_EQ(target.m_pArg, &nArg);
}

}  // namespace
