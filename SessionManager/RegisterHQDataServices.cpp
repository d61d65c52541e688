/*
 * Hands the class descriptions of six quote data services to the core's data model; a null core or
 * missing model registers nothing, and the caller is not told.
 */
#include "SessionManager/RegisterHQDataServices.h"

#include "SessionManager/CExchangeRateSvc.h"
#include "SessionManager/CHQDataMaintainSvr.h"
#include "SessionManager/CHQDataService.h"
#include "SessionManager/CHQFileSvc.h"
#include "SessionManager/CPageReqPartitionSvc.h"
#include "SessionManager/CProtocolSZSDK2QORSrc.h"

void RegisterHQDataServices(qor::mobile::IAppCore* pICore) {
  qor::mobile::IDataModel* pIModel = pICore ? pICore->GetDataModel() : nullptr;
  if (!pIModel) return;
  // Only the array is local: its pointers lead to static class members, which outlive the call.
  const qor::mobile::DataServiceClassInfo* const kServices[] = {
      &CHQDataService::kInfo, &CHQDataMaintainSvr::kInfo,    &CExchangeRateSvc::kInfo,
      &CHQFileSvc::kInfo,     &CProtocolSZSDK2QORSrc::kInfo, &CPageReqPartitionSvc::kInfo,
  };
  for (const qor::mobile::DataServiceClassInfo* pInfo : kServices) pIModel->RegisterDataService(pInfo);
}
