#pragma once
// The run-time class mechanism of the engine's objects (clients, identities, jobs): every
// class has one constant record naming it, giving its object size, how to construct and
// destruct an object in memory the engine provides, and its base class. The engine keeps the
// objects of each registered class in a named heap of its own and creates them by record.
//
// A class without a construct operation is abstract: its record makes no objects.

#include "clib/ClibTypes.h"

#include <new>

namespace qor::zediv {

class CRTObject;

struct CRTClass {
  LPCSTR lpszClassName;
  UINT nObjectSize;
  // Constructs an object in zero-filled memory of nObjectSize bytes; null for an abstract class.
  CRTObject* (*pfnConstruct)(void* pMemory);
  const CRTClass* pBaseClass;

  // An object on the general heap, or null for an abstract class.
  CRTObject* CreateObject() const;
  // Destroys and frees an object made by CreateObject.
  void DeleteObject(CRTObject* pObject) const;
  CRTObject* ConstructObject(void* pMemory) const;
  // Runs the destructor without freeing the memory.
  void DestructObject(CRTObject* pObject) const;
  const CRTClass* GetBaseClass() const { return pBaseClass; }
  // True when following the base classes from this record reaches pBase (itself included).
  bool IsDerivedFrom(const CRTClass* pBase) const;
};

class CRTObject {
 public:
  static const CRTClass classRT;

  CRTObject() = default;
  virtual ~CRTObject() = default;
  CRTObject(const CRTObject&) = delete;
  CRTObject& operator=(const CRTObject&) = delete;

  virtual const CRTClass* GetRTClass() const { return &classRT; }
  void RTDeleteObject() { GetRTClass()->DeleteObject(this); }
  void RTDestructObject() { GetRTClass()->DestructObject(this); }
  // The start of the memory the object was constructed in.
  void* GetObjectMemory() { return dynamic_cast<void*>(this); }
};

template <class T>
CRTObject* RTConstruct(void* pMemory) {
  return new (pMemory) T();
}

// The record of a class, declared in the class as `static const CRTClass classRT;`.
#define RTCLASS(name) (&name::classRT)

}  // namespace qor::zediv
