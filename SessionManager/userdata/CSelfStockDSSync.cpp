// The server synchronisation of the watch-list service: the run's queue of tasks, the
// version queries, the dispatch of answers and failures, and the timer.

#include "userdata/CSelfStockDS.h"
#include "userdata/CSelfStockSyncTask.h"

int CSelfStockDS::Execute(INT64 nJobData, LPCSTR lpszTag, int) {
  m_nNotifyJobData = nJobData;
  m_strTag.assign(lpszTag ? lpszTag : "", 0, 31);
  return m_arSyncTask.empty() ? 0 : -1;
}

void CSelfStockDS::OnJobAns(qor::zediv::IJob*, LPCSTR, LPCSTR, LPCVOID, int, INT64) {}

bool CSelfStockDS::OnJobErr(qor::zediv::IJob*, LPCSTR, LPCSTR, int, LPCSTR, INT64) { return false; }

void CSelfStockDS::OnTimer(int) {}

void CSelfStockDS::CompleteSyncTask(CSelfStockSyncTask*, int, const std::string&) {}
