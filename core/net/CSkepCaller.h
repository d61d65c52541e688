#pragma once
// Whatever a Skep transaction or job event is handed to: clients, jobs and peers. Callers are
// reference counted by their own scheme; the model holds a reference while it calls them and
// never calls them under its mutex.

#include "clib/ClibTypes.h"

class CSkepPeer;
class IThdCtx;
struct SKEP_TRANSACTION;

class CSkepCaller {
 public:
  virtual ~CSkepCaller() = default;
  virtual void OnTransaction(IThdCtx* /*pCtx*/, CSkepPeer* /*pPeer*/, SKEP_TRANSACTION* /*pTrans*/) {}
  // A record a close silenced is not handed over; its caller only learns that it ended so, and
  // may end whatever waited for it.
  virtual void OnSilenced(CSkepPeer* /*pPeer*/, SKEP_TRANSACTION* /*pTrans*/) {}
  // bCleanup is 1 when the model delivers an event left queued at its clean-up.
  virtual void OnJobEvent(BYTE /*bCleanup*/, DWORD /*dwEvent*/, UINT64 /*u64Value1*/, UINT64 /*u64Value2*/) {}
  virtual LONG AddRefCaller() = 0;
  virtual LONG DelRefCaller() = 0;
  // Chooses the port and per-port lists (modulo their count).
  virtual DWORD GetRoutingIndex() const = 0;
};
