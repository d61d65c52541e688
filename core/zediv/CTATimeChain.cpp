/*
 * Holds counted jobs in a list under one lock: Add takes a reference and TakeDue passes it on with
 * the job, so whoever takes a job must release it, as the destructor does.
 */
#include "zediv/CTATimeChain.h"

#include "zediv/CTAOriginJob.h"

namespace qor::zediv {

CTATimeChain::~CTATimeChain() {
  for (CTAOriginJob* pJob : TakeAll()) pJob->DelRef(__FILE__, __LINE__);
}

bool CTATimeChain::Add(CTAOriginJob* pJob, INT64 nDueSeconds) {
  if (pJob == nullptr) return false;
  pJob->AddRef();
  std::lock_guard<std::mutex> lock(m_lock);
  m_entries.push_back({pJob, nDueSeconds});
  return true;
}

// A job is due at its exact second: at 100, entries for 90 and 100 leave and 101 stays.
std::vector<CTAOriginJob*> CTATimeChain::TakeDue(INT64 nNowSeconds) {
  std::vector<CTAOriginJob*> due;
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<Entry> waiting;
  for (const Entry& entry : m_entries) {
    if (nNowSeconds >= entry.nDue) {
      due.push_back(entry.pJob);
    } else {
      waiting.push_back(entry);
    }
  }
  m_entries.swap(waiting);
  return due;
}

size_t CTATimeChain::GetCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_entries.size();
}

}  // namespace qor::zediv
