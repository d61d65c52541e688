#pragma once
// What a maintained stock needs of the quote maintenance service that owns it: the server
// type, the sessions its requests go out on, the job tags of its subscriptions, the
// level-two cloud test, the "HQDataNotify" notices and the service's clock. The service
// outlives every stock it owns; none of these calls is made while the stock holds its lock.

#include "appcore/ISession.h"

namespace qor::mobile {

class IMaintainDataOwner {
 public:
  virtual ~IMaintainDataOwner() = default;
  virtual int GetServerType() = 0;
  // The owner client's session (quote and snapshot requests) and the service's own one
  // (subscriptions); not referenced, null when there is none.
  virtual ISession* GetClientSession() = 0;
  virtual ISession* GetOwnSession() = 0;
  virtual void SetJobTag(qor::zediv::IJob* pIJob, LPCSTR lpszTag) = 0;
  virtual bool IsCloudLevel2Stock(int nTarget, int nDoMain, LPCSTR lpszCode) = 0;
  // Posts one "HQDataNotify" notice {"OperType", "Code", "SetCode"} with the text as its
  // error info.
  virtual void NotifyHQData(LPCSTR lpszOperType, LPCSTR lpszCode, int nSetCode, LPCSTR lpszText) = 0;
  // Seconds since 1970.
  virtual INT64 Now() = 0;
  // Seconds to add to the local clock to get the quote server's.
  virtual int GetClockOffset() = 0;
};

// The "Target" of a quote request: 4 for server type 1, 3 for type 3, else 1 for markets
// above 1 and 0 for the two domestic ones.
int GetRedirectTarget(int nServerType, int nDoMain);

}  // namespace qor::mobile
