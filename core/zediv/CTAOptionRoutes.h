#pragma once
// The named-query routes of the configuration: a call whose name matches a route's pattern
// carries the relation info kept for the route's cluster text. The first matching route
// applies; the list does not change after loading.

#include "clib/ClibTypes.h"

#include <string>
#include <vector>

namespace qor::zediv {

struct CTAOptionRoute {
  static constexpr int kDefaultExpire = 900;

  std::string Call;  // wildcard pattern ("?" one character, "*" any run)
  std::string Cluster;
  int ExpireTime = kDefaultExpire;  // seconds
};

class CTAOptionRoutes {
 public:
  void Add(CTAOptionRoute route) { m_routes.push_back(std::move(route)); }
  // The first route whose pattern matches the call name, or null.
  const CTAOptionRoute* Match(LPCSTR lpszCall) const;
  const std::vector<CTAOptionRoute>& All() const { return m_routes; }

 private:
  std::vector<CTAOptionRoute> m_routes;
};

}  // namespace qor::zediv
