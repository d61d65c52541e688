#pragma once
// The engine's connection to one server: the family layout of CTAPeerBase with the bodies
// packed and unpacked by the header's compression and cipher fields, requests enciphered
// with Blowfish until a session key is exchanged and with the session cipher afterwards,
// pushed answers and the end of the connection handed to jobs (only while this peer is its
// client's current peer), and the heartbeat that keeps the connection alive and closes a
// peer that has gone silent.
//
// Pack and unpack of one peer are serialised by its pack lock, which also guards the peer's
// security (keys and ciphers): jobs that key it or use it for a key exchange do so through
// WithSecurity, as the workers packing other requests of the peer may run meanwhile. Nothing
// else is locked under it. The heartbeat counter changes atomically so that at most one
// heartbeat job runs per peer.

#include "zediv/CTAPeerBase.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace qor::zediv {

class CTAClient;
class CTAPushClasses;
struct CRTClass;

class CTAPeer : public CTAPeerBase {
 public:
  static constexpr DWORD kSilentCode = 21;

  struct HeartbeatSettings {
    int nTimeSpan = 20;  // seconds
    bool bOnIdle = false;
    bool bJustNoQueue = false;
    bool bInetDebug = false;
  };
  struct HeartbeatState {
    INT64 nNowMs = 0;
    INT64 nLastTrafficMs = 0;  // last send or receive
    INT64 nLastRecvMs = 0;
    INT64 nLastBeatMs = 0;
    bool bBusy = false;  // a transaction queued or in flight
  };
  struct HeartbeatVerdict {
    bool bDue = false;
    bool bSilent = false;
  };
  using Clock = std::function<INT64()>;  // milliseconds

  explicit CTAPeer(CSkepCliModel* pModel);
  ~CTAPeer() override;

  // 1 the session cipher (wish 2 or more with an exchanged key), 2 Blowfish (any wish with a
  // Blowfish key), else 0.
  static int ChooseEncryption(int nWish, bool bSessionKey, bool bBlowfishKey);
  static HeartbeatVerdict JudgeHeartbeat(const HeartbeatSettings& settings, const HeartbeatState& state);

  // Keys the Blowfish cipher; requests that ask for encryption use it until a session key.
  void SetBlowfishText(LPCSTR lpszText);
  bool HasBlowfishKey() const { return m_bBlowfish.load(); }
  bool HasSessionKey();
  // Runs work(CSkepSecurity&) under the pack lock and gives back what it returns.
  template <typename Work>
  auto WithSecurity(Work work) {
    std::lock_guard<std::mutex> lock(m_packLock);
    return work(Security());
  }

  // A request whose header carries the encryption chosen for the wish.
  SKEP_TRANSACTION* NewRequestEx(int nCommand, int nOptionLength, int nBodyLength, DWORD dwTag, int nEncryptWish);

  // Keeps the client's address as the server reports it, once per connection; false when one
  // was kept already.
  bool TakeServerSeenAddr(const CLIB_IP& address, WORD wPort);

  void SetHeartbeatSettings(const HeartbeatSettings& settings) { m_heartbeat = settings; }
  void SetPushClasses(const CTAPushClasses* pClasses) { m_pPushClasses = pClasses; }
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  // The heartbeat job lowers the counter when its transaction comes back.
  void HeartbeatEnded() { m_nBeating.store(0); }

  BOOL UnpackAnswer(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override;
  BOOL MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode, LONG* pnAnsValue,
                        DWORD* pdwProgress) override;
  void OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override;
  void OnHeartBeatTimer(IThdCtx* pCtx) override;

 protected:
  BOOL PackRequest(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override;
  // A new connection starts quiet: its receive, send and heartbeat times are now.
  void OnConnected() override;
  // Makes a job of the class for the client and hands it the transaction; nothing without a
  // class or an engine.
  virtual void DeliverNotice(CTAClient* pClient, const CRTClass* pClass, SKEP_TRANSACTION* pTrans);
  // Starts the heartbeat job; false when none could be made.
  virtual bool StartHeartbeat(CTAClient* pClient);

 private:
  INT64 NowMs() const;
  // The peer's client when this peer is its current peer (with a reference), else null.
  CTAClient* CurrentClient();

  std::mutex m_packLock;
  std::atomic<bool> m_bBlowfish{false};
  std::atomic<INT64> m_nLastRecvMs{0};
  std::atomic<INT64> m_nLastSendMs{0};
  std::atomic<INT64> m_nLastBeatMs{0};
  std::atomic<int> m_nBeating{0};
  std::atomic<bool> m_bServerSeenTaken{false};
  HeartbeatSettings m_heartbeat;
  const CTAPushClasses* m_pPushClasses = nullptr;
  Clock m_clock;
};

}  // namespace qor::zediv
