#include "session/ISessionNetwork.h"

#include "session/NetworkHelpers.h"

namespace qor::mobile {

namespace {

class SystemSessionNetwork : public ISessionNetwork {
 public:
  // Name servers reached over IPv6 from a machine with a global IPv6 address: the network
  // translates IPv4.
  bool IsIPv6Only() override { return IsIPv6DNS(); }
  std::string ResolveHostText(const std::string& host) override {
    return ::ResolveHostText(host.c_str()).value_or(std::string());
  }
};

}  // namespace

ISessionNetwork* ISessionNetwork::System() {
  static SystemSessionNetwork network;
  return &network;
}

}  // namespace qor::mobile
