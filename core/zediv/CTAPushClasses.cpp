/*
 * Looks a push up by its own family, then by any family; a null entry counts as missing, so the
 * search goes on.
 */
#include "zediv/CTAPushClasses.h"

namespace qor::zediv {

const CRTClass* CTAPushClasses::Find(int nFamily, int nFragmentNo, int nCommand) const {
  for (const int nKeyFamily : {nFamily, static_cast<int>(kAnyFamily)}) {
    const auto it = m_classes.find({nKeyFamily, nFragmentNo, nCommand});
    if (it != m_classes.end() && it->second != nullptr) return it->second;
  }
  return m_pPushing;
}

}  // namespace qor::zediv
