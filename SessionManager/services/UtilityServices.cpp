/*
 * Holds the fixed list of utility service descriptors and hands them to the core's data model.
 * Registration walks the list front to back, so the table's order is the registration order.
 * Without a core or a data model nothing happens, and the IX writer is not installed either.
 */
#include "services/UtilityServices.h"

#include "appcore/CDataCache.h"
#include "appcore/IAppCore.h"
#include "services/CCacheUserInfo.h"
#include "services/CCfgService.h"
#include "services/CCryptoService.h"
#include "services/CErrorService.h"
#include "services/CFileSecurityMagSvc.h"
#include "services/CHQRightCtrl.h"
#include "services/CMoreLinkSvc.h"
#include "services/LocalAnswerIXText.h"
#include "services/CPushMsgBackSvc.h"
#include "services/CTPConTestSvc.h"
#include "services/CUpgradeService.h"

const std::vector<const qor::mobile::DataServiceClassInfo*>& UtilityServiceTable() {
  // In their fixed order: configuration, upgrade, credential store, error re-notification,
  // connection test, file security, request cache, push receipts, user location, quote
  // rights, more links.
  static const std::vector<const qor::mobile::DataServiceClassInfo*> kTable = {
      &CCfgService::kInfo,    &CUpgradeService::kInfo,     &CCryptoService::kInfo, &CErrorService::kInfo,
      &CTPConTestSvc::kInfo,  &CFileSecurityMagSvc::kInfo, &CDataCache::kInfo,     &CPushMsgBackSvc::kInfo,
      &CCacheUserInfo::kInfo, &CHQRightCtrl::kInfo,        &CMoreLinkSvc::kInfo,
  };
  // The table is a function-local static, built at the first call, so the reference stays valid
  // for later callers.
  return kTable;
}

void RegisterUtilityServices(qor::mobile::IAppCore* pICore) {
  qor::mobile::IDataModel* pIModel = pICore ? pICore->GetDataModel() : nullptr;
  if (!pIModel) return;
  // Installed before the descriptors, so the writer is in place by the time the model knows the
  // services.
  SetLocalAnswerIXWriter(&WriteLocalAnswerIXText);
  for (const qor::mobile::DataServiceClassInfo* pInfo : UtilityServiceTable()) pIModel->RegisterDataService(pInfo);
}
