#pragma once
// The engine's pending jobs: jobs that wait until a second on the engine's clock has come,
// each held by one reference. The heartbeat takes out those whose time has come; shut-down
// takes out all of them.

#include "clib/ClibTypes.h"

#include <mutex>
#include <vector>

namespace qor::zediv {

class CTAOriginJob;

class CTATimeChain {
 public:
  CTATimeChain() = default;
  ~CTATimeChain();
  CTATimeChain(const CTATimeChain&) = delete;
  CTATimeChain& operator=(const CTATimeChain&) = delete;

  // Adds a reference to the job; it is due once the clock reaches nDueSeconds.
  bool Add(CTAOriginJob* pJob, INT64 nDueSeconds);
  // The jobs due at that second, in the order they were added, each with the chain's
  // reference handed to the caller.
  std::vector<CTAOriginJob*> TakeDue(INT64 nNowSeconds);
  std::vector<CTAOriginJob*> TakeAll() { return TakeDue(INT64{0x7FFFFFFFFFFFFFFF}); }
  size_t GetCount();

 private:
  struct Entry {
    CTAOriginJob* pJob;
    INT64 nDue;
  };
  std::mutex m_lock;
  std::vector<Entry> m_entries;
};

}  // namespace qor::zediv
