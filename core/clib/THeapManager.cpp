#include "clib/THeapManager.h"

#include "clib/CAutoLock.h"

THeapManager::THeapManager(int nLimitMB) : m_nLimitMB(nLimitMB) { InitializeCriticalSection(&m_cs); }

THeapManager::~THeapManager() { DeleteCriticalSection(&m_cs); }

BOOL THeapManager::Charge(UINT64 nBytes) {
  CAutoLock lock(&m_cs);
  if (m_nLimitMB >= 0 && ((m_nUsedBytes + nBytes) >> 20) > static_cast<UINT64>(m_nLimitMB)) return FALSE;
  m_nUsedBytes += nBytes;
  return TRUE;
}

void THeapManager::Uncharge(UINT64 nBytes) {
  CAutoLock lock(&m_cs);
  m_nUsedBytes = nBytes > m_nUsedBytes ? 0 : m_nUsedBytes - nBytes;
}

int THeapManager::GetLimitMB() {
  CAutoLock lock(&m_cs);
  return m_nLimitMB;
}

void THeapManager::SetLimitMB(int nLimitMB) {
  CAutoLock lock(&m_cs);
  m_nLimitMB = nLimitMB;
}

UINT64 THeapManager::GetUsedBytes() {
  CAutoLock lock(&m_cs);
  return m_nUsedBytes;
}
