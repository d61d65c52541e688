#pragma once
// What a TC client asks of a new job: its kind, the call it makes and how it runs (kinds and
// TC flags as CTcJob names them, Skep flags as CSkepJob does). The client builds one for each
// job it creates and the model's job factory turns it into the job, bound to the client and
// the client's peer.

#include "clib/ClibTypes.h"

class CTcParameterSet;

struct TC_JOB_ORDER {
  DWORD dwKind = 0;
  DWORD dwRequestValue = 0;
  BYTE cFuncType = 255;  // 255 and id 0 for the client's own jobs
  WORD wFuncId = 0;
  DWORD dwSkepFlags = 0;
  const CTcParameterSet* pParams = nullptr;  // copied by the job
  UINT64 u64User = 0;
  DWORD dwTcFlags = 0;
};
