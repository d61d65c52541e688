#include "session/ISessionNetwork.h"

namespace qor::mobile {

namespace {

class SystemSessionNetwork : public ISessionNetwork {
 public:
  bool IsIPv6Only() override { return false; }
  std::string ResolveHostText(const std::string&) override { return {}; }
};

}  // namespace

ISessionNetwork* ISessionNetwork::System() {
  static SystemSessionNetwork network;
  return &network;
}

}  // namespace qor::mobile
