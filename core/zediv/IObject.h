#pragma once
// The engine's object and job interfaces as callers use them.
//
// Options are named and carry variable arguments whose types the name selects. Callers pass
// exactly these types (no narrower integers through "..."):
//   texts read ("ObjClsName", "Name", "ErrInfo", "JobDataString"): LPSTR buffer, int size
//     (cut to size - 1, always terminated);
//   bytes read ("Body", "PushBody"): LPCVOID* data, int* length (valid while the job lives);
//   numbers read ("ReqNo", "Target", "ErrType", "ErrCode", "PushType", "JobType"): int*;
//   "JobData" read: INT64*;
//   texts written: LPCSTR; bytes written: LPCVOID data, int length (the job keeps a copy);
//   numbers written: int; "AddRef" takes no argument and adds one reference.
// Both answer 0 when the name is known, -1 otherwise.

#include "clib/ClibTypes.h"

#include <cstdarg>

namespace qor {

class IObject {
 public:
  virtual ~IObject() = default;
  virtual int _set(LPCSTR lpszName, va_list args) = 0;
  virtual int _get(LPCSTR lpszName, va_list args) = 0;
  // Drops the caller's reference; the object goes at zero.
  virtual void _release() = 0;

  int Set(LPCSTR lpszName, ...);
  int Get(LPCSTR lpszName, ...);
  void Release() { _release(); }
};

// A text read through an option: cut to nSize - 1 bytes and always terminated; nothing for
// no buffer or no room.
void CopyOptionText(LPCSTR lpszText, LPSTR lpBuffer, int nSize);

namespace zediv {

// A job of the engine, created on a session with one reference for its creator.
class IJob : public qor::IObject {
 public:
  // Starts the job; on a queue that allows synchronous calls, returns once it is delivered.
  virtual void Execute() {}
  // Asks the job to end with "cancelled" unless it has completed already.
  virtual void Cancel() {}
};

// A client of the engine: one logical connection to a cluster, with one reference for its
// creator. Texts read through its options are copied without a terminating zero: the caller
// passes LPSTR buffer, int* length (in: room, out: characters copied).
class IClient : public qor::IObject {};

}  // namespace zediv
}  // namespace qor
