#pragma once
// What a client group needs of its clients and of whoever makes them. The engine's RPC and
// MC clients satisfy it; tests use small fakes.

#include "clib/ClibTypes.h"

#include <string>

namespace qor::zediv {

class CTACluster;
class IClient;
struct CTAGroupEntry;

class IGroupClient {
 public:
  static constexpr int kNoLoad = 2147483647;

  virtual ~IGroupClient() = default;
  // Starts the client's connect steps; false when they cannot start.
  virtual bool Connect() = 0;
  // Ends the client's connection; it is not ready again until the next Connect.
  virtual bool Disconnect() = 0;
  // Connected and usable; a client waiting to reconnect starts its reconnection on this call.
  virtual bool IsReady() = 0;
  // The client's load figure; kNoLoad when it has none.
  virtual int GetMaxValue() = 0;
  virtual void SetCluster(CTACluster* pCluster) = 0;
  // The login password the caller gives; never one from the configuration.
  virtual void SetLoginPass(LPCSTR lpszPassword) = 0;
  // The client as callers hold it, with one more reference, which the caller drops.
  virtual IClient* AddRefCaller() = 0;
  // Drops the group's reference.
  virtual void Release() = 0;
};

class IGroupClientFactory {
 public:
  virtual ~IGroupClientFactory() = default;
  // The first client of an RPC group, its identity and RPC values taken from the group's record; null
  // when none can be made.
  virtual IGroupClient* NewRpcClient(const CTAGroupEntry& entry) = 0;
  // A further client sharing the first one's identity, with the same RPC values.
  virtual IGroupClient* CloneRpcClient(IGroupClient* pFirst, const CTAGroupEntry& entry) = 0;
  // The one MC client of an INET group.
  virtual IGroupClient* NewInetClient(const CTAGroupEntry& entry) = 0;
};

}  // namespace qor::zediv
