#pragma once
// The engine's map from pushed answers to the job classes that take them: an entry per
// (packet family, fragment number, command), 0xFFFF as family matching any family, and the
// classes for a push nobody registered and for the end of a connection. Filled while the
// engine starts, read by peers afterwards without a lock.

#include "clib/ClibTypes.h"

#include <map>
#include <tuple>

namespace qor::zediv {

struct CRTClass;

class CTAPushClasses {
 public:
  static constexpr int kAnyFamily = 0xFFFF;

  void Register(int nFamily, int nFragmentNo, int nCommand, const CRTClass* pClass) {
    m_classes[{nFamily, nFragmentNo, nCommand}] = pClass;
  }
  void SetPushingClass(const CRTClass* pClass) { m_pPushing = pClass; }
  void SetClosedClass(const CRTClass* pClass) { m_pClosed = pClass; }

  // The exact entry, else the any-family one, else the class for unregistered pushes.
  const CRTClass* Find(int nFamily, int nFragmentNo, int nCommand) const;
  const CRTClass* Closed() const { return m_pClosed; }

 private:
  std::map<std::tuple<int, int, int>, const CRTClass*> m_classes;
  const CRTClass* m_pPushing = nullptr;
  const CRTClass* m_pClosed = nullptr;
};

}  // namespace qor::zediv
