/*
 * Turns the variadic Set and Get into calls of _set and _get on a started argument list, returning
 * their result unchanged.
 */
#include "SessionManager/EngineObject.h"

namespace qor {

int IObject::Set(LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  const int nResult = _set(lpszName, args);
  va_end(args);
  return nResult;
}

int IObject::Get(LPCSTR lpszName, ...) {
  va_list args;
  va_start(args, lpszName);
  const int nResult = _get(lpszName, args);
  va_end(args);
  return nResult;
}

}  // namespace qor
