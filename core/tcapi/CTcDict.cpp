#include "tcapi/CTcDict.h"

CTcDict::CTcDict() {
  // A dictionary starts without fields, structs or mapper tables; only the code pages keep
  // their defaults until the client sets them before an import.
  m_dict.Reset(true);
}

CTcDict::~CTcDict() = default;

CTcDict* CTcDict::AddRef() {
  m_nRefCount.fetch_add(1, std::memory_order_relaxed);
  return this;
}

ULONG CTcDict::Release() {
  const ULONG nCount = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (nCount == 0) delete this;
  return nCount;
}
