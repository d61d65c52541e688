#pragma once
// Members of the services' JSON objects: a lookup holds the member's reference (none when the
// node is not an object), and a member set takes over the new value's reference.

#include "docs/CJsonRef.h"

namespace jsonmember {

inline CJsonRef Member(CJsonVariant* pObject, LPCSTR lpszKey) {
  if (CJsonVariant::GetType(pObject) != JT_OBJECT) return CJsonRef();
  return CJsonRef(CJsonVariant::GetItem(pObject, lpszKey));
}

inline void Set(CJsonVariant* pObject, LPCSTR lpszKey, CJsonVariant* pValue) {
  CJsonVariant::SetItem(pObject, lpszKey, pValue);
  CJsonVariant::Release(pValue);
}

}  // namespace jsonmember
