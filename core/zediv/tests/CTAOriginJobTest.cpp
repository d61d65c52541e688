/*
 * Exercises the base job through its named options, with no client behind it. Values go in with
 * Set and come back with Get as bytes, numbers or texts, and 0 means the name was known while -1
 * means it was not. The last test follows the reference counts of a job and of the queue it holds,
 * which decide when each may go.
 */
#include "zediv/CTAOriginJob.h"

#include "zediv/CTASkepJobQueue.h"

#include <gtest/gtest.h>

#include <string>

using qor::zediv::CTAOriginJob;
using qor::zediv::CTASkepJobQueue;

namespace {

// The caller owns the one reference of the new job and ends with Release. The user value is read
// back as JobData.
CTAOriginJob* NewJob(UINT64 u64User = 0) { return new CTAOriginJob(nullptr, 0, u64User); }

TEST(CTAOriginJob, BytesTextsAndNumbersRoundTrip) {
  CTAOriginJob* pJob = NewJob(77);
  // The zero in the middle shows that the option is kept by its length, not as a C string: all 3
  // bytes must come back.
  const char option[] = {'o', '\0', 'p'};
  EXPECT_EQ(pJob->Set("Option", static_cast<LPCVOID>(option), 3), 0);
  EXPECT_EQ(pJob->Set("Body", static_cast<LPCVOID>("body"), 4), 0);
  EXPECT_EQ(pJob->Set("Body", static_cast<LPCVOID>(nullptr), 9), 0);  // nothing changes
  // A length of 0 is ignored just like a null pointer, so the Body read below is still "body".
  EXPECT_EQ(pJob->Set("Body", static_cast<LPCVOID>("x"), 0), 0);
  EXPECT_EQ(pJob->Set("JobType", 5), 0);
  EXPECT_EQ(pJob->Set("JobDataString", "data text"), 0);
  EXPECT_EQ(pJob->Set("ErrType", 7), 0);
  EXPECT_EQ(pJob->Set("ErrCode", 10001), 0);
  EXPECT_EQ(pJob->Set("ErrInfo", "timed out"), 0);
  EXPECT_EQ(pJob->Set("JobTimeOut", 2500), 0);
  EXPECT_EQ(pJob->Set("NoSuchOption", 1), -1);

  LPCVOID pData = nullptr;
  int nLength = 0;
  // Get hands out a pointer and a length. The test does not free the bytes and uses them before it
  // releases the job.
  ASSERT_EQ(pJob->Get("Option", &pData, &nLength), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(pData), static_cast<size_t>(nLength)), std::string(option, 3));
  ASSERT_EQ(pJob->Get("Body", &pData, &nLength), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(pData), static_cast<size_t>(nLength)), "body");
  int nValue = 0;
  struct Number {
    const char* pszName;
    int nExpected;
  };
  for (const Number& n : {Number{"JobType", 5}, Number{"ErrType", 7}, Number{"ErrCode", 10001}, Number{"FragNo", 0},
                          Number{"JobFlag", 0}}) {
    ASSERT_EQ(pJob->Get(n.pszName, &nValue), 0) << n.pszName;
    EXPECT_EQ(nValue, n.nExpected) << n.pszName;
  }
  INT64 nData = 0;
  ASSERT_EQ(pJob->Get("JobData", &nData), 0);
  EXPECT_EQ(nData, 77);
  // Six bytes leave room for five characters and the terminator. A longer text is cut and Get
  // still returns 0, so "timed out" arrives as "timed" and "CTAOriginJob" as "CTAOr".
  char text[6];
  struct Text {
    const char* pszName;
    const char* pszExpected;
  };
  for (const Text& t : {Text{"ErrInfo", "timed"}, Text{"JobDataString", "data "}, Text{"ObjClsName", "CTAOr"}}) {
    ASSERT_EQ(pJob->Get(t.pszName, text, static_cast<int>(sizeof(text))), 0) << t.pszName;
    EXPECT_STREQ(text, t.pszExpected) << t.pszName;
  }
  EXPECT_EQ(pJob->GetJobTimeout(), 2500);
  EXPECT_EQ(pJob->Get("NoSuchOption", &nValue), -1);
  pJob->Release();
}

TEST(CTAOriginJob, TransactionFlagsTakeAnUpperCaseY) {
  // Only the first character counts, and it must be a capital: "Yes" sets a flag, while "y", "N",
  // an empty text and null do not.
  CTAOriginJob* pJob = NewJob();
  struct Case {
    const char* pszName;
    const char* pszValue;
    bool bExpected;
  };
  // The rows run in order on the same job, so the last two also show a flag being cleared:
  // Composite was set by the first row and Oneway by the second.
  const Case cases[] = {{"Composite", "Y", true},  {"Oneway", "Yes", true},  {"Compress", "y", false},
                        {"NoEncrypt", "N", false}, {"Composite", "", false}, {"Oneway", nullptr, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(pJob->Set(c.pszName, c.pszValue), 0);
    const bool flags[] = {pJob->IsComposite(), pJob->IsOneway(), pJob->IsCompress(), pJob->IsNoEncrypt()};
    const std::string names[] = {"Composite", "Oneway", "Compress", "NoEncrypt"};
    for (int i = 0; i < 4; ++i) {
      // Compares contents, since one side is a std::string. Only the flag that was just set is
      // checked.
      if (names[i] == c.pszName) {
        EXPECT_EQ(flags[i], c.bExpected) << c.pszName << "=" << (c.pszValue ? c.pszValue : "");
      }
    }
  }
  pJob->Release();
}

TEST(CTAOriginJob, ReferencesAndQueue) {
  CTAOriginJob* pJob = NewJob();
  // AddRef is an option without a value; it raises the count from 1 to 2.
  EXPECT_EQ(pJob->Set("AddRef"), 0);
  EXPECT_EQ(pJob->GetRefCount(), 2);
  pJob->Release();
  EXPECT_EQ(pJob->GetRefCount(), 1);
  auto* pQueue = new CTASkepJobQueue(nullptr, "Q", nullptr, nullptr, false, false);
  pJob->SetJobQueue(pQueue);
  // One reference belongs to the test and one to the job, which took its own in SetJobQueue.
  EXPECT_EQ(pQueue->GetRefCount(), 2);
  pJob->Release();  // the job's reference to the queue goes with it
  EXPECT_EQ(pQueue->GetRefCount(), 1);
  pQueue->Release();
}

}  // namespace
