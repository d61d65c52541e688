#pragma once
// The engine's maker of client-group clients: CTAClientRPC for an RPC group, CTAClientMC for
// an INET group, made in the engine's heaps and filled from the group's record. Each is handed
// to the group as an IGroupClient that holds the creation's reference; an RPC client is bound
// to the group's one-host cluster record through CTAClientRPC::SetCluster, an MC client to the
// cluster's ID.

#include "zediv/IGroupClient.h"

namespace qor::zediv {

class CDUZodava;
class CTAClient;

class CTAGroupClientFactory final : public IGroupClientFactory {
 public:
  explicit CTAGroupClientFactory(CDUZodava& engine) : m_engine(engine) {}

  IGroupClient* NewRpcClient(const CTAGroupEntry& entry) override;
  // Null when `pFirst` was not made here.
  IGroupClient* CloneRpcClient(IGroupClient* pFirst, const CTAGroupEntry& entry) override;
  IGroupClient* NewInetClient(const CTAGroupEntry& entry) override;

  // The engine client behind a group client made here; null for any other.
  static CTAClient* ClientOf(IGroupClient* pGroupClient);

 private:
  CDUZodava& m_engine;
};

}  // namespace qor::zediv
