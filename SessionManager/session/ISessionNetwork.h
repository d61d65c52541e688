#pragma once
// The network facts a session needs when it opens a link: whether the device sits on an
// IPv6-only network, and the address text the system resolver gives for a host there (an
// IPv4 literal comes back in its synthesised IPv6 form, which shows the translation prefix).
// Injected so that tests can play such a network; the system's answer is the default.

#include <string>

namespace qor::mobile {

class ISessionNetwork {
 public:
  virtual bool IsIPv6Only() = 0;
  // The resolved address text, or "" when resolving failed.
  virtual std::string ResolveHostText(const std::string& host) = 0;
  virtual ~ISessionNetwork() = default;

  // The system's network; shared, stateless.
  static ISessionNetwork* System();
};

}  // namespace qor::mobile
