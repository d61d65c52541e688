/*
 * Drives the three X7 push jobs without a client or a connection. A test builds the bytes of a
 * message, sets them as Body, calls OnCompletionFilter, which does the decoding, and reads the
 * results by option name. The order counts: a PushType set before the filter runs keeps the
 * message from being decoded. Options that do not concern pushes are answered as for other jobs.
 */
#include "zediv/CTAJob_PushingX7.h"

#include "zediv/tests/PushBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using qor::zediv::CPushParse;
using qor::zediv::CTAJob_PushingX7;
using qor::zediv::CTAJob_PushingX7ByChain;
using qor::zediv::CTAJob_PushingX7ByRoam;
using qor::zediv::CTAJob_PushingX7ByRoute;

namespace {

namespace pushingx7test {

using namespace pushbytes;

// Jobs are reference counted, so the smart pointer gives its reference back with Release instead
// of deleting the job.
struct Release {
  void operator()(CTAJob_PushingX7* pJob) const { pJob->Release(); }
};
using JobPtr = std::unique_ptr<CTAJob_PushingX7, Release>;

// Without a client the delivery header is read, as for an RPC relay.
TEST(CTAJob_PushingX7, EachPathDecodesItsOwnCopyBeforeDelivery) {
  struct Case {
    JobPtr job;
    Bytes message;
    LPCSTR lpszClass;
  };
  // Each path has its own header between the head and the text, and the chain path also has its
  // own head, with a 9 ahead of the type 103. A job given another path's bytes would read its
  // fields from the wrong places.
  Case cases[] = {
      {JobPtr(new CTAJob_PushingX7ByRoute()),
       Join(Join(Head(103, 1), RouteHeader("00010000001A", {}, "r")), Message("via route")), "CTAJob_PushingX7ByRoute"},
      {JobPtr(new CTAJob_PushingX7ByRoam()), Join(Join(Head(103, 1), RoamHeader(1, 2, "m")), Message("via roam")),
       "CTAJob_PushingX7ByRoam"},
      {JobPtr(new CTAJob_PushingX7ByChain()),
       Join(Join(ChainHead(9, 103, 1), ChainHeader(0, "c")), Message("via chain")), "CTAJob_PushingX7ByChain"},
  };
  for (Case& c : cases) {
    ASSERT_EQ(c.job->Set("Body", static_cast<LPCVOID>(c.message.data()), static_cast<int>(c.message.size())), 0);
    // The job decodes its own copy: the caller's bytes may go.
    c.message.assign(c.message.size(), 0xEE);
    c.job->OnCompletionFilter();
    LPCSTR lpszMsg = nullptr;
    int nType = 0;
    ASSERT_EQ(c.job->Get("PushMsg", &lpszMsg), 0) << c.lpszClass;
    ASSERT_EQ(c.job->Get("PushType", &nType), 0);
    EXPECT_EQ(nType, 103);
    ASSERT_NE(lpszMsg, nullptr) << c.lpszClass;
    EXPECT_EQ(std::string(lpszMsg).substr(0, 4), "via ");
    char szClass[32];
    // The longest of the three names has 23 characters, so 32 bytes take it uncut together with
    // its terminator.
    ASSERT_EQ(c.job->Get("ObjClsName", szClass, static_cast<int>(sizeof szClass)), 0);
    EXPECT_STREQ(szClass, c.lpszClass);
  }
}

TEST(CTAJob_PushingX7, ReceiverCanStopTheDecoding) {
  const Bytes message = Join(Join(Head(103, 1), RouteHeader("AP", {}, "d")), Message("hello"));
  JobPtr job(new CTAJob_PushingX7ByRoute());
  ASSERT_EQ(job->Set("Body", static_cast<LPCVOID>(message.data()), static_cast<int>(message.size())), 0);
  // The message itself says 103. Because a type is already set, the filter leaves the body alone:
  // 41205 stays, and the texts read back as null.
  ASSERT_EQ(job->Set("PushType", 41205), 0);
  job->OnCompletionFilter();
  // Starting from a non-null pointer proves that Get writes the null itself and does not merely
  // leave the variable alone.
  LPCSTR lpszMsg = "unchanged";
  int nType = 0;
  ASSERT_EQ(job->Get("PushMsg", &lpszMsg), 0);
  ASSERT_EQ(job->Get("PushType", &nType), 0);
  EXPECT_EQ(lpszMsg, nullptr);
  EXPECT_EQ(nType, 41205);
  LPCSTR lpszAP = "unchanged";
  ASSERT_EQ(job->Get("PushAP", &lpszAP), 0);
  EXPECT_EQ(lpszAP, nullptr);
}

TEST(CTAJob_PushingX7, OtherOptionsReachTheJobBase) {
  JobPtr job(new CTAJob_PushingX7ByChain());
  EXPECT_EQ(job->Set("JobType", 5), 0);
  int nValue = -1;
  ASSERT_EQ(job->Get("JobType", &nValue), 0);
  EXPECT_EQ(nValue, 5);
  ASSERT_EQ(job->Get("ErrType", &nValue), 0);
  EXPECT_EQ(nValue, 0);
  // An unknown option name is answered with -1, while a known one gives 0.
  EXPECT_EQ(job->Set("NoSuchOption", 1), -1);
  // No body: nothing is decoded and nothing read.
  job->OnCompletionFilter();
  ASSERT_EQ(job->Get("PushLinkAsyncID", &nValue), 0);
  EXPECT_EQ(nValue, 0);
  // GetBaseClass gives the direct parent only; IsDerivedFrom also finds a class further up.
  EXPECT_EQ(CTAJob_PushingX7ByChain::classRT.GetBaseClass(), &CTAJob_PushingX7::classRT);
  EXPECT_TRUE(CTAJob_PushingX7ByChain::classRT.IsDerivedFrom(&qor::zediv::CTAJob_Pushing::classRT));
}

}  // namespace pushingx7test

}  // namespace
