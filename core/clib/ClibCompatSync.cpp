#include "clib/ClibCompat.h"
#include "clib/ClibVerify.h"

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  clibInitCriticalSection(TRUE, lpCriticalSection);
}

void clibInitCriticalSection(BOOL bRecursive, LPCRITICAL_SECTION lpCriticalSection) {
  if (!bRecursive) {
    pthread_mutex_init(lpCriticalSection, nullptr);
    return;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  CLIBVERIFY(0 == pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE));
  pthread_mutex_init(lpCriticalSection, &attr);
  pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  CLIBVERIFY(0 == pthread_mutex_lock(lpCriticalSection));
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  CLIBVERIFY(0 == pthread_mutex_unlock(lpCriticalSection));
}

int DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { return pthread_mutex_destroy(lpCriticalSection); }

LONG InterlockedCompareExchange(volatile LONG* lpTarget, LONG lExchange, LONG lComparand) {
  __atomic_compare_exchange_n(lpTarget, &lComparand, lExchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return lComparand;  // on failure the builtin stores the value found here
}

LONG InterlockedExchange(volatile LONG* lpTarget, LONG lValue) {
  return __atomic_exchange_n(lpTarget, lValue, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(volatile LONG* lpTarget, LONG lAddend) {
  // Done on the unsigned representation so that wrapping past the maximum is defined.
  auto* p = reinterpret_cast<volatile DWORD*>(lpTarget);
  return static_cast<LONG>(__atomic_fetch_add(p, static_cast<DWORD>(lAddend), __ATOMIC_SEQ_CST));
}

LONG InterlockedIncrement(volatile LONG* lpTarget) {
  return static_cast<LONG>(static_cast<DWORD>(InterlockedExchangeAdd(lpTarget, 1)) + 1u);
}

LONG InterlockedDecrement(volatile LONG* lpTarget) {
  return static_cast<LONG>(static_cast<DWORD>(InterlockedExchangeAdd(lpTarget, -1)) - 1u);
}
