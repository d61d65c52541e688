/*
 * Checks two ways of finding a job class: through a created engine's push table, keyed by family,
 * fragment and command, and by class name through free functions. The first needs an engine
 * instance, which is created and released but not started. The second needs no engine at all.
 */
#include "zediv/CDUZodava.h"
#include "zediv/CTAJob_Pushing.h"
#include "zediv/CTAJob_PushingX7.h"
#include "zediv/JobClassTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::zediv::CDUZodava;
using qor::zediv::CRTClass;

TEST(EngineClasses, ServerPushesFindTheirX7JobsAndEveryOtherOneAPlainPushingJob) {
  const std::string config = "<DUZodava><TCAPI Enable=\"NO\"/></DUZodava>";
  qor::zediv::Engine* pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
  ASSERT_NE(pFacade, nullptr);
  // The binding makes no copy, so treat the table as the engine's own and keep Release after the
  // last Find.
  const auto& classes = pFacade->GetEngine()->PushClasses();
  struct Case {
    int nFamily;
    int nFragment;
    int nCommand;
    const CRTClass* pExpected;
  };
  const Case cases[] = {
      {11, 2, 200, RTCLASS(qor::zediv::CTAJob_PushingX7ByRoute)},
      {11, 2, 201, RTCLASS(qor::zediv::CTAJob_PushingX7ByRoam)},
      {11, 2, 202, RTCLASS(qor::zediv::CTAJob_PushingX7ByChain)},
      // Another family, fragment number or command is an unregistered push: a plain one.
      {14, 2, 200, RTCLASS(qor::zediv::CTAJob_Pushing)},
      {11, 1, 200, RTCLASS(qor::zediv::CTAJob_Pushing)},
      {11, 2, 203, RTCLASS(qor::zediv::CTAJob_Pushing)},
  };
  for (const Case& c : cases) {
    // Both sides are pointers, so the class record itself must match, not just its name.
    EXPECT_EQ(classes.Find(c.nFamily, c.nFragment, c.nCommand), c.pExpected)
        << c.nFamily << "/" << c.nFragment << "/" << c.nCommand;
  }
  pFacade->Release();
}

TEST(EngineClasses, RemoteFileAndPushJobsAreCreatedByName) {
  for (const char* pszName :
       {"CTAJob_TFSDelete", "CTAJob_TFSDownLoad", "CTAJob_TFSDownLoadEx", "CTAJob_TFSUpLoadEx", "CTAJob_TFSUpLoad",
        "CTAJob_Pushing", "CTAJob_PushingX7ByRoute", "CTAJob_PushingX7ByRoam", "CTAJob_PushingX7ByChain"}) {
    const CRTClass* pClass = qor::zediv::JobClassRecord(qor::zediv::FindJobClass(pszName));
    // This must be an ASSERT, because the next check reads through pClass.
    ASSERT_NE(pClass, nullptr) << pszName;
    EXPECT_STREQ(pClass->lpszClassName, pszName);
  }
}

}  // namespace
