/*
 * Turns a group's record into an engine client and wraps it in a holder that passes the group's
 * calls on. The maker functions check the client's concrete class before writing any value, so a
 * null result means no holder was made. Record values go in through the client's identity, its
 * named settings and direct setters, while password and cluster are left to the holder's own
 * setters. A holder lives until its Release.
 */
#include "zediv/CTAGroupClientFactory.h"

#include "zediv/CDUZodava.h"
#include "zediv/CTAClientMC.h"
#include "zediv/CTAClientRPC.h"
#include "zediv/CTACluster.h"
#include "zediv/CTAGroupEntry.h"
#include "zediv/CTAIdentity.h"

#include <utility>

namespace qor::zediv {

namespace {

// RPC group clients always present themselves as this client type; pushes to them carry the
// delivery header.
constexpr WORD kRpcClientType = 120;

// A group's hold on one engine client: one reference, dropped by Release.
class CTAGroupClient final : public IGroupClient {
 public:
  // Adds no reference: the holder takes over the one that came with the new client, and its
  // Release gives that one back.
  explicit CTAGroupClient(CTAClient* pClient) : m_pClient(pClient) {}

  bool Connect() override { return m_pClient->Connect() != FALSE; }
  bool Disconnect() override { return m_pClient->Disconnect() != FALSE; }
  bool IsReady() override { return m_pClient->IsReady() != FALSE; }
  int GetMaxValue() override { return m_pClient->GetMaxValue(); }
  // An RPC client is handed the pointer even when it is null; any other client takes just the ID,
  // so a null cluster leaves it unchanged.
  void SetCluster(CTACluster* pCluster) override {
    if (auto* pRpc = dynamic_cast<CTAClientRPC*>(m_pClient)) {
      pRpc->SetCluster(pCluster);
    } else if (pCluster != nullptr) {
      m_pClient->SetCluster(pCluster->ID);
    }
  }
  void SetLoginPass(LPCSTR lpszPassword) override {
    if (CTAIdentity* pIdentity = m_pClient->GetIdentity()) pIdentity->SetLoginPass(lpszPassword);
  }
  IClient* AddRefCaller() override {
    m_pClient->AddRefCaller();
    return m_pClient;
  }
  // Drops the client's reference, then frees the holder itself, so the pointer must not be used
  // afterwards.
  void Release() override {
    m_pClient->Release();
    delete this;
  }

  CTAClient* Client() const { return m_pClient; }

 private:
  ~CTAGroupClient() override = default;
  CTAClient* m_pClient;
};

void SetRpcValues(CTAClientRPC& client, const CTAGroupEntry& entry) {
  client.Set("ServerID", static_cast<int>(entry.ServerID));
  client.Set("Domain", entry.Domain.c_str());
  client.SetGroupValues(entry.Partition, entry.MSFlag, entry.FromExtern);
}

}  // namespace

IGroupClient* CTAGroupClientFactory::NewRpcClient(const CTAGroupEntry& entry) {
  auto* pClient = dynamic_cast<CTAClientRPC*>(m_engine.NewClient(RTCLASS(CTAClientRPC)));
  if (pClient == nullptr) return nullptr;
  CTAIdentity* pIdentity = pClient->GetIdentity();
  pIdentity->SetDevice(entry.Device.c_str());
  pIdentity->SetBuildName(entry.BuildName.c_str());
  pIdentity->SetClientType(kRpcClientType);
  pIdentity->SetClientVer(entry.ClientVer);
  pIdentity->SetLoginID(entry.LoginID.c_str());
  SetRpcValues(*pClient, entry);
  return new CTAGroupClient(pClient);
}

IGroupClient* CTAGroupClientFactory::CloneRpcClient(IGroupClient* pFirst, const CTAGroupEntry& entry) {
  // One null test covers a null holder, a foreign one and an INET client, because dynamic_cast of
  // a null pointer yields null.
  auto* pFirstRpc = dynamic_cast<CTAClientRPC*>(ClientOf(pFirst));
  if (pFirstRpc == nullptr) return nullptr;
  auto* pClient = dynamic_cast<CTAClientRPC*>(m_engine.CloneClient(pFirstRpc));
  if (pClient == nullptr) return nullptr;
  // Only the RPC values are written again; no identity setter runs here, so the clone's identity
  // is whatever CloneClient gave it.
  SetRpcValues(*pClient, entry);
  return new CTAGroupClient(pClient);
}

IGroupClient* CTAGroupClientFactory::NewInetClient(const CTAGroupEntry& entry) {
  auto* pClient = dynamic_cast<CTAClientMC*>(m_engine.NewClient(RTCLASS(CTAClientMC)));
  if (pClient == nullptr) return nullptr;
  CTAIdentity* pIdentity = pClient->GetIdentity();
  pIdentity->SetDevice(entry.Device.c_str());
  pIdentity->SetBuildName(entry.BuildName.c_str());
  // The type comes from the record here, unlike the fixed one of RPC clients.
  pIdentity->SetClientType(entry.ClientType);
  pIdentity->SetClientVer(entry.ClientVer);
  pIdentity->SetEntryPointID(entry.EntryPointID);
  pIdentity->SetPersistentFlag(entry.PersistentFlag);
  pIdentity->SetEncryptLv(entry.EncryptLv);
  pIdentity->SetWeakAlgoRirm(entry.WeakAlgoRirm);
  pIdentity->SetIdealPKIType(entry.IdealPKIType);
  pIdentity->SetOEMName(entry.OEMName.c_str());
  pIdentity->SetLoginID(entry.LoginID.c_str());
  pClient->SetAccountTexts({entry.BTYPE, entry.ATYPE, entry.SID, entry.RYYB, entry.LYYB});
  pClient->Set("UID", entry.UID.c_str());
  return new CTAGroupClient(pClient);
}

// Adds no reference, so the result is good only while the holder or another owner keeps the client
// alive.
CTAClient* CTAGroupClientFactory::ClientOf(IGroupClient* pGroupClient) {
  auto* pHeld = dynamic_cast<CTAGroupClient*>(pGroupClient);
  return pHeld != nullptr ? pHeld->Client() : nullptr;
}

}  // namespace qor::zediv
