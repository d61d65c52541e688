#pragma once
// The shared holder of one function type's IX dictionary and the field cache that goes with
// it. A client keeps one per function type and swaps it when a newer dictionary arrives;
// every job that builds a request or reads an answer with it holds a reference, so a swap
// never pulls a dictionary from under a running job.
//
// The count changes atomically, so clients and jobs on different threads may add and drop
// references at once. The dictionary and the cache have no lock: the client fills a
// dictionary completely before it publishes it, and afterwards jobs only read it.
// Instances live on the heap only; the last Release deletes them.

#include "clib/ClibTypes.h"
#include "ix/CIXDict.h"
#include "ix/CWtCache.h"

#include <atomic>

class CTcDict {
 public:
  CTcDict();
  CTcDict(const CTcDict&) = delete;
  CTcDict& operator=(const CTcDict&) = delete;

  CTcDict* AddRef();
  // The count after the release; the object is gone when it is 0.
  ULONG Release();

  CIXDict& GetDict() { return m_dict; }
  const CIXDict& GetDict() const { return m_dict; }
  CWtCache& GetCache() { return m_cache; }
  const CWtCache& GetCache() const { return m_cache; }

 protected:
  // Only Release destroys: the cache first, then the dictionary (reverse member order).
  virtual ~CTcDict();

 private:
  std::atomic<ULONG> m_nRefCount{1};
  CIXDict m_dict;
  CWtCache m_cache;
};
