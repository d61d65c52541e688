/*
 * Hands the data model the address of each service's kInfo, in a fixed order; without a core or a
 * data model it returns with nothing registered.
 */
#include "userdata/UserDataServices.h"

#include "appcore/IAppCore.h"
#include "appcore/IDataModel.h"
#include "services/CTPMSvc.h"
#include "userdata/CBehaviorAnalysisSvc.h"
#include "userdata/CCloudSvc.h"
#include "userdata/CSelfStockDS.h"

void RegisterUserDataServices(qor::mobile::IAppCore* pICore) {
  qor::mobile::IDataModel* pIModel = pICore ? pICore->GetDataModel() : nullptr;
  if (!pIModel) return;
  pIModel->RegisterDataService(&CSelfStockDS::kInfo);
  pIModel->RegisterDataService(&CBehaviorAnalysisSvc::kInfo);
  pIModel->RegisterDataService(&CCloudSvc::kInfo);
  // The push-channel login closes the list, behind the cloud sync.
  pIModel->RegisterDataService(&CTPMSvc::kInfo);
}
