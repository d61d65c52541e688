#pragma once
// What the level-2 converter keeps for one stock whose single (4650) and multi (4651) quote
// requests still go to the quote server: the last server answers, the jobs waiting for the
// next one, and the SDK's latest snapshot, which is merged into every answer before it is
// delivered. The converter's lock guards it; it never calls a session or a job.
//
// Waiting jobs are held with a reference each, together with the session they came on.

#include "appcore/EngineObject.h"
#include "appcore/ISession.h"
#include "foundation/Bytes.h"

#include <string>
#include <vector>

class CJsonVariant;

class L2StockCache {
 public:
  struct Waiting {
    qor::zediv::IJob* pIJob = nullptr;
    qor::mobile::ISession* pISession = nullptr;
  };
  // The fields of one function (4650 single, 4651 multi).
  struct Side {
    platform::Bytes& ans;
    std::vector<Waiting>& wait;
    INT64& tAns;
    bool& bBusy;
  };

  L2StockCache(std::string code, int nMarket, bool bSnapshotPending);
  ~L2StockCache();
  L2StockCache(const L2StockCache&) = delete;
  L2StockCache& operator=(const L2StockCache&) = delete;

  Side Of(int nFuncID);
  // Holds the job (and its session) until it is taken back.
  static void Park(std::vector<Waiting>& wait, qor::zediv::IJob* pIJob, qor::mobile::ISession* pISession);

  // The snapshot's quote fields, levels and, from pStats, the SDK's buy/sell statistics
  // (null: 0) into a single-quote answer.
  static void MergeSnapshotToSingleAns(platform::Bytes& ans, const platform::Bytes& snapshot, CJsonVariant* pStats);
  // The snapshot's values of the masked fields into a multi-quote answer; only with a
  // single-quote answer that carries its quote block.
  static void MergeSnapshotToMultiAns(platform::Bytes& ans, const platform::Bytes& snapshot,
                                      const platform::Bytes& single);

  platform::Bytes m_bufSingleAns;
  std::vector<Waiting> m_arrSingleWait;
  INT64 m_tSingleAns = 0;
  bool m_bSingleBusy = false;
  platform::Bytes m_bufMultiAns;
  std::vector<Waiting> m_arrMultiWait;
  INT64 m_tMultiAns = 0;
  bool m_bMultiBusy = false;
  platform::Bytes m_bufSnapshot;
  INT64 m_tSnapshot = 0;
  bool m_bSnapshotPending = false;
  // When the outstanding snapshot was asked for: the wait for it is bounded.
  INT64 m_tSnapshotAsked = 0;
  std::string m_strCode;
  int m_nMarket = 0;
};
