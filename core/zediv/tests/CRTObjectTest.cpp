/*
 * Asks runtime class records about derivation, then makes objects from records alone and asks the
 * objects for their record again. Records are compared by address, so a class is known by its one
 * record. Objects made here are given back through RTDeleteObject.
 */
#include "zediv/CRTObject.h"

#include "zediv/CTABinaryJob.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAIdentity.h"

#include <gtest/gtest.h>

namespace {

using qor::zediv::CRTClass;
using qor::zediv::CRTObject;

TEST(CRTClass, DerivationFollowsTheBaseRecords) {
  struct Case {
    const CRTClass* pClass;
    const CRTClass* pBase;
    bool bDerived;
  };
  const Case cases[] = {
      {RTCLASS(qor::zediv::CTAClientMC), RTCLASS(qor::zediv::CTAClient), true},
      {RTCLASS(qor::zediv::CTAClientMC), RTCLASS(CRTObject), true},
      {RTCLASS(qor::zediv::CTAClientMC), RTCLASS(qor::zediv::CTAClientMC), true},
      {RTCLASS(qor::zediv::CTAClient), RTCLASS(qor::zediv::CTAClientMC), false},
      {RTCLASS(qor::zediv::CTABinaryJob), RTCLASS(qor::zediv::CTAOriginJob), true},
      {RTCLASS(qor::zediv::CTAIdentityMC), RTCLASS(qor::zediv::CTAClient), false},
      {RTCLASS(CRTObject), RTCLASS(qor::zediv::CTAIdentity), false},
  };
  for (const Case& c : cases) {
    // The two names are streamed so that a failing row tells which pair it was.
    EXPECT_EQ(c.pClass->IsDerivedFrom(c.pBase), c.bDerived) << c.pClass->lpszClassName << " " << c.pBase->lpszClassName;
  }
  EXPECT_EQ(RTCLASS(CRTObject)->GetBaseClass(), nullptr);
}

TEST(CRTClass, RecordsMakeObjectsOfTheirClassOnly) {
  // A class that cannot be made gives null here, so callers of CreateObject must check the result.
  EXPECT_EQ(RTCLASS(qor::zediv::CTAClient)->CreateObject(), nullptr);  // abstract
  EXPECT_EQ(RTCLASS(CRTObject)->CreateObject(), nullptr);
  CRTObject* pObject = RTCLASS(qor::zediv::CTAIdentityMC)->CreateObject();
  ASSERT_NE(pObject, nullptr);
  EXPECT_EQ(pObject->GetRTClass(), RTCLASS(qor::zediv::CTAIdentityMC));
  // The cast goes from CRTObject to the base CTAIdentity, so the value is read through the base's
  // interface.
  EXPECT_EQ(static_cast<qor::zediv::CTAIdentity*>(pObject)->GetEncryptLv(), 2);
  pObject->RTDeleteObject();
  CRTObject* pJob = RTCLASS(qor::zediv::CTABinaryJob)->CreateObject();
  ASSERT_NE(pJob, nullptr);
  EXPECT_STREQ(pJob->GetRTClass()->lpszClassName, "CTABinaryJob");
  pJob->RTDeleteObject();  // an object of several bases goes from its own start
}

}  // namespace
