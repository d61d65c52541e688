/*
 * Carries out the class-record operations: objects are built in zero-filled heap memory or in
 * memory the caller supplies, destroyed by the matching call, and related to other classes by
 * walking the base records.
 */
#include "zediv/CRTObject.h"

#include <cstring>

namespace qor::zediv {

const CRTClass CRTObject::classRT = {"CRTObject", sizeof(CRTObject), nullptr, nullptr};

CRTObject* CRTClass::CreateObject() const {
  if (pfnConstruct == nullptr) return nullptr;
  void* pMemory = ::operator new(nObjectSize);
  std::memset(pMemory, 0, nObjectSize);
  return pfnConstruct(pMemory);
}

void CRTClass::DeleteObject(CRTObject* pObject) const {
  if (pObject == nullptr) return;
  // Taken before the destructor runs, because the dynamic_cast behind it needs a live object.
  void* pMemory = pObject->GetObjectMemory();
  pObject->~CRTObject();
  ::operator delete(pMemory);
}

CRTObject* CRTClass::ConstructObject(void* pMemory) const {
  if (pfnConstruct == nullptr || pMemory == nullptr) return nullptr;
  return pfnConstruct(pMemory);
}

void CRTClass::DestructObject(CRTObject* pObject) const {
  if (pObject != nullptr) pObject->~CRTObject();
}

bool CRTClass::IsDerivedFrom(const CRTClass* pBase) const {
  for (const CRTClass* p = this; p != nullptr; p = p->pBaseClass) {
    if (p == pBase) return true;
  }
  return false;
}

}  // namespace qor::zediv
