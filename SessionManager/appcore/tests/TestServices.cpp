/*
 * Defines the class records that tie each test service's name to its factory, and the live count
 * that RecordingService's constructor and destructor keep.
 */
#include "appcore/tests/TestServices.h"

namespace svctest {

int RecordingService::s_nLive = 0;

const qor::mobile::DataServiceClassInfo RecordingService::kInfo = {
    "CRecordingService", "RecordingSvc", sizeof(RecordingService), 1, &RecordingService::Create};

const qor::mobile::DataServiceClassInfo DependentService::kInfo = {
    "CDependentService", "DependentSvc", sizeof(DependentService), 1, &DependentService::Create};

DependentService::DependentService(qor::mobile::IMBClient* pIOwner, qor::mobile::IAppCore* pICore)
    : CDataServiceBase(pIOwner, pICore, "DependentSvc", 0) {
  JoinOwnerSession();
  // Runs inside this service's own creation, so the model is entered a second time here.
  pIOther = pICore->GetDataService(pIOwner, "RecordingSvc");
}

}  // namespace svctest
