/*
 * Hands the static descriptions of six quote services to the core's data model in array order, and
 * registers nothing when the core is null or has no data model.
 */
#include "marketdata/RegisterHQDataServices.h"

#include "marketdata/CExchangeRateSvc.h"
#include "marketdata/CHQDataMaintainSvr.h"
#include "marketdata/CHQDataService.h"
#include "marketdata/CHQFileSvc.h"
#include "marketdata/CPageReqPartitionSvc.h"
#include "marketdata/CProtocolSZSDK2QORSrc.h"

void RegisterHQDataServices(qor::mobile::IAppCore* pICore) {
  qor::mobile::IDataModel* pIModel = pICore ? pICore->GetDataModel() : nullptr;
  if (!pIModel) return;
  // The array is local, but its entries point to static members that outlive the call.
  const qor::mobile::DataServiceClassInfo* const kServices[] = {
      &CHQDataService::kInfo, &CHQDataMaintainSvr::kInfo,    &CExchangeRateSvc::kInfo,
      &CHQFileSvc::kInfo,     &CProtocolSZSDK2QORSrc::kInfo, &CPageReqPartitionSvc::kInfo,
  };
  for (const qor::mobile::DataServiceClassInfo* pInfo : kServices) pIModel->RegisterDataService(pInfo);
}
