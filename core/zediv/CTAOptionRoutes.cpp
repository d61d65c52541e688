/*
 * Looks up a call's route by trying the wildcard patterns in the order they were added; the result
 * points into the list itself.
 */
#include "zediv/CTAOptionRoutes.h"

#include "clib/ClibTextUtil.h"

namespace qor::zediv {

const CTAOptionRoute* CTAOptionRoutes::Match(LPCSTR lpszCall) const {
  if (lpszCall == nullptr) return nullptr;
  for (const CTAOptionRoute& route : m_routes) {
    if (clibWildcardMatch(lpszCall, route.Call.c_str())) return &route;
  }
  return nullptr;
}

}  // namespace qor::zediv
