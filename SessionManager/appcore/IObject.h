#pragma once
// The root interfaces of the application core: string-keyed options with variable
// arguments (the key selects their number and types; callers pass int, INT64, pointers and
// texts, never narrower integers), and the reference-counted object.

#include "clib/ClibTypes.h"

namespace qor::mobile {

class IObject {
 public:
  virtual ~IObject() = default;
  virtual int SetOpt(LPCSTR lpszKey, ...) = 0;
  virtual int GetOpt(LPCSTR lpszKey, ...) = 0;
};

class IReferObject : public IObject {
 public:
  virtual LONG AddRef() = 0;
  // True when the object deleted itself.
  virtual bool Release() = 0;
};

}  // namespace qor::mobile
