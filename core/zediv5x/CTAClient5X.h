#pragma once
// The client callers get for the type "CT_5X": a trading server in packet family 14 (version
// 4, header tag 14) that also speaks the TC protocol over the same connection. Besides the
// engine's own requests (load probe and load query, read here) it owns a TC client made on
// the engine's TC client model and a TC peer (CTcPeerEx) that lends the engine peer to it, so
// the TC steps and the TC call jobs run over the engine connection. The TC heartbeat is built
// by a TC heartbeat step that keeps its request instead of sending it (CTcJobEx).
//
// Without a TC client model (TCAPI off) the client has no TC client and no TC peer: every
// option goes to the base and there is no heartbeat request.
//
// The protocol-flag switch only ever goes from 0 to 1; an attach reads it to unmask the TC
// client's protocol flags.

#include "clib/ClibAddress.h"
#include "net/SkepRecords.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAConnectEvaluator.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
#include "zediv/IEngine.h"

#include <atomic>

struct SITE_FIND_INFO;
class CTcClient;
class CTcCliModel;

namespace qor::zediv {

class CTAPeerBase;
class CTcPeerEx;

class CTAIdentity5X : public CTAIdentity {
 public:
  static const CRTClass classRT;
  CTAIdentity5X();
  ~CTAIdentity5X() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

class CTAClient5X : public CTAClient, public CTAFamily {
 public:
  static const CRTClass classRT;
  static constexpr int kProbeCommand = 3000;
  static constexpr int kProbeCommandByEPID = 3010;
  static constexpr int kLoadBodyLength = 48;
  static constexpr int kSwitchMinLength = 93;
  static constexpr int kRefusedCode = 10012;
  // The callback of "AfterUpdateServerInfo": its answer decides whether a server-information
  // update stands.
  using AfterUpdateFn = BOOL (*)(IEngine* pEngine, IClient* pClient, void* pUser);

  CTAClient5X();
  ~CTAClient5X() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void SetCliModel(CDUZodava* pEngine, DWORD dwNumber) override;

  // Request slots.
  bool SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom, int* pnCommand,
                               int* pnLength) override;
  bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info) override;
  SKEP_TRANSACTION* LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwKind) override;
  using CTAClient::LoaderAnswerParser;
  void LoaderAnswerParser(CTAPeerBase* pPeer, const SKEP_MSG* pAnswer, CTAHostTry& attempt);
  // The TC heartbeat request on the client's current peer, or null (no TC client or peer).
  SKEP_TRANSACTION* HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;
  void HeartBeatAnswerParser(CTAPeerBase* /*pPeer*/, const SKEP_MSG* /*pAnswer*/) override {}
  SKEP_TRANSACTION* CloseRequestBuilder(CTAPeerBase* /*pPeer*/, DWORD /*dwKind*/) override { return nullptr; }
  void CloseAnswerParser(CTAPeerBase* /*pPeer*/, const SKEP_MSG* /*pAnswer*/) override {}

  // The engine peer becomes (or, with null, stops being) the client's connection: the TC
  // client takes the TC peer with it, its state becomes 5, and the protocol-flag switch
  // unmasks its protocol flags.
  void AttachEnginePeer(CTAPeerBase* pPeer);

  // The probe body, the probe answer and the load answer as the engine's ByEPID setting
  // reads them; the switch is set when the answer turns the protocol flags on.
  static bool BuildProbeBody(bool bByEPID, WORD wEntryPoint, BYTE* pBuffer, int nRoom, int* pnCommand, int* pnLength);
  static bool ReadProbeAnswer(bool bByEPID, const BYTE* pBody, int nLength, SITE_FIND_INFO& info, bool* pbSwitch);
  static void WriteLoadBody(bool bByEPID, WORD wEntryPoint, DWORD dwConnectMode, BYTE* pBody);
  static void ReadLoadAnswer(bool bByEPID, const BYTE* pBody, int nLength, CTAHostTry& attempt, bool* pbSwitch);

  CTcClient* GetTcClient() const { return m_pTcClient; }
  CTcPeerEx* GetTcPeerEx() const { return m_pTcPeer; }
  CTcCliModel* GetTcModel() const { return m_pTcModel; }
  bool IsProtocolSwitchOn() const { return m_bProtocolSwitch.load(); }
  // The login function the TC client's client check asks for ("FuncID_KHJY"; 0: the server's).
  WORD GetKhjyFuncId() const;
  // The callback's verdict after a server-information update; true without a callback.
  BOOL AfterUpdateServerInfo();

 private:
  bool ByEPID() const;
  WORD EntryPointID() const;
  void SwitchOn() { m_bProtocolSwitch.store(true); }
  bool SetTcOption(LPCSTR lpszName, va_list args);
  bool GetTcOption(LPCSTR lpszName, va_list args);

  CTcCliModel* m_pTcModel = nullptr;
  CTcPeerEx* m_pTcPeer = nullptr;
  CTcClient* m_pTcClient = nullptr;
  std::atomic<bool> m_bProtocolSwitch{false};
  AfterUpdateFn m_pAfterUpdate = nullptr;
  void* m_pAfterUpdateUser = nullptr;
};

}  // namespace qor::zediv
