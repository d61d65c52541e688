#pragma once
// A data service and the static descriptor of its class, by which the data model creates it.

#include "appcore/IObject.h"

namespace qor::mobile {

class IAppCore;
class IMBClient;
class IDataService;

struct DataServiceClassInfo {
  LPCSTR lpszClassName;
  LPCSTR lpszServiceName;
  DWORD dwObjectSize;
  int nFlag;
  // A new service for the owner (null for a process-wide one), or null.
  IDataService* (*pfnCreate)(IMBClient* pIOwner, IAppCore* pICore);
};

class IDataService : public IObject {
 public:
  virtual int GetSeqID() = 0;
  virtual int Execute(INT64 nJobData, LPCSTR lpszText, int nNumber) = 0;
};

}  // namespace qor::mobile
