#pragma once
// The record of one light thread, embedded in its CLiteThread and listed by the resource
// manager while the thread runs. Fields that other threads read while the thread writes
// them are accessed with the atomic builtins (see ClibAtomic below).

#include "clib/ClibCompat.h"

#include <type_traits>

struct THDGROUP {
  volatile LONG nRunning;
  volatile LONG nPeak;
};

struct THDINFO {
  static constexpr int kRecordSize = 232;

  int nKind;
  CLIBTHREAD hThread;
  INT64 tmLastActive;
  UINT64 nThreadId;
  BYTE bBusy;
  INT64 tmWorkStart;
  INT64 anWorkValues[2];
  WORD wWorkCode;
  char szWorkLabel[64];
  LONG anWorkInts[3];
  char szName[60];
  LONG bMonitored;
  BYTE bOwnerFlag;
  THDGROUP* pGroup;
  LONG cbSize;
  BYTE bPauseRequest;
  BYTE bMark;
};

namespace clib {
template <typename T>
inline std::remove_cv_t<T> AtomicLoad(const T& v) {
  return __atomic_load_n(&v, __ATOMIC_ACQUIRE);
}
template <typename T, typename U>
inline void AtomicStore(T& v, U value) {
  __atomic_store_n(&v, static_cast<std::remove_cv_t<T>>(value), __ATOMIC_RELEASE);
}
}  // namespace clib
