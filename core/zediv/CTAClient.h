#pragma once
// The base of the engine's clients: one logical connection of a caller to one cluster. It
// holds the current peer, the identity its requests present (shared by cloned clients), the
// connection state the connect job drives (1 idle, 2 connecting, 3 connected; read and written
// under the client lock), the caller's options, the job-filter set and the relation store
// that named queries use (texts kept per route with their last use, dropped once older than
// the route's expiry).
//
// Callers hold a client as IClient. Options follow IObject's contract; texts read are copied
// without a terminating zero (LPSTR buffer, int* length in/out). Options that read the
// connection need a current peer, those that write the identity need an identity; without
// them they do nothing. Unknown names are logged at level 3 and ignored (-1).

#include "clib/ClibAddress.h"
#include "net/CSkepClient.h"
#include "net/SkepRecords.h"
#include "zediv/CRTObject.h"
#include "zediv/IObject.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct SITE_FIND_INFO;

namespace qor::zediv {

class CDUZodava;
class CTACluster;
class CTAIdentity;
class CTAOriginJob;
class CTAPeerBase;
struct CTAHostTry;

class CTAClient : public CSkepClient, public CRTObject, public IClient {
 public:
  static const CRTClass classRT;
  static constexpr int kIdle = 1;
  static constexpr int kConnecting = 2;
  static constexpr int kConnected = 3;
  static constexpr int kDefaultJobTimeout = 10000;
  static constexpr int kMachineFieldCount = 29;
  // Answers 0 with a follow-up job to go on with it, 21114 to let the job pass, anything else
  // to end the chain.
  using JobFilterProc = int (*)(void* pUser, IJob* pJob, IJob** ppNext);
  // Seconds, for the relation store's expiry.
  using Clock = std::function<INT64()>;

  CTAClient();
  ~CTAClient() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  LPCSTR GetClassName() const { return GetRTClass()->lpszClassName; }

  // IObject
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;

  // Gives the identity back (at its last client) and the client to the engine's heap.
  void Destroy() override;

  virtual BOOL ReservedQuery() { return FALSE; }
  virtual BOOL Connect() { return FALSE; }
  virtual BOOL Disconnect() { return FALSE; }
  virtual BOOL IsReady() { return FALSE; }
  // The load limit used by balancing.
  virtual int GetMaxValue() { return 2147483647; }
  // Binds the client to the engine's model with its number as routing index and takes the
  // engine's job time-out.
  virtual void SetCliModel(CDUZodava* pEngine, DWORD dwNumber);
  virtual void SetCluster(int nClusterId) { m_nClusterId = nClusterId; }
  CDUZodava* GetEngine() const { return m_pEngine; }
  int GetClusterId() const { return m_nClusterId; }
  // The engine's cluster of the client's cluster id, or null.
  virtual CTACluster* GetCluster();

  // The probe and load query of the client's protocol, for the host finder and the connect
  // job; the base client has neither.
  virtual bool SiteProbeRequestBuilder(const CLIB_IP& /*localIP*/, UINT64 /*u64Mac*/, BYTE* /*pBuffer*/, int /*nRoom*/,
                                       int* /*pnCommand*/, int* /*pnLength*/) {
    return false;
  }
  virtual bool SiteProbeAnswerParser(const BYTE* /*pBody*/, int /*nLength*/, SITE_FIND_INFO& /*info*/) { return false; }
  // The load query on a connected peer, the caller owning one reference; null when none.
  virtual SKEP_TRANSACTION* LoaderRequestBuilderAS(CTAPeerBase* /*pPeer*/, DWORD /*dwTag*/) { return nullptr; }
  // Fills the attempt from the load answer body; false when the body cannot be read.
  virtual bool LoaderAnswerParser(const BYTE* /*pBody*/, int /*nLength*/, CTAHostTry& /*attempt*/) { return false; }
  int GetHostId() const { return m_nHostId; }
  void SetHostId(int nHostId) { m_nHostId = nHostId; }

  // The class of the identity the engine makes for this client.
  const CRTClass* GetIdentityClass() const { return m_pIdentityClass; }
  CTAIdentity* GetIdentity() const { return m_pIdentity; }
  // Takes over one reference of the identity.
  void AttachIdentity(CTAIdentity* pIdentity) { m_pIdentity = pIdentity; }

  // Packet family values the engine copies into the client's peers.
  int GetFamily() const { return m_nFamily; }
  int GetFamilyVersion() const { return m_nFamilyVersion; }
  BYTE GetHeaderTag() const { return m_bHeaderTag; }

  int GetConnectState();
  void SetConnectState(int nState);
  // Sets the state to nTo only when it is nFrom; true when it did.
  bool ChangeConnectState(int nFrom, int nTo);
  // The opened and key-exchanged flags are set by the connect chain's jobs and cleared by a
  // close notice, each on whichever worker it runs, while readers ask from theirs.
  void SetOpened() { m_bOpened = true; }
  void ClearOpened() { m_bOpened = false; }
  bool IsOpened() const { return m_bOpened.load(); }
  void SetKeyExchanged(bool bExchanged) { m_bKeyExchanged = bExchanged; }
  bool IsKeyExchanged() const { return m_bKeyExchanged.load(); }
  bool GetHaveBalance() const { return m_bHaveBalance != 0; }
  bool GetVerifySignOfServ() const { return m_bVerifySign != 0; }
  int GetJobTimeout() const { return m_nJobTimeout; }

  // The job-filter set holds positions in the engine's job class table.
  // The filter is changed by the job that starts a chain on an engine thread and read where
  // completed jobs are filtered, the main thread at shutdown included: both under the lock.
  bool HasJobFilterClass(int nClass) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_jobFilter.count(nClass) != 0;
  }
  void ToggleJobFilterClass(int nClass);
  // Chain-starting jobs put their own procedure in place and the earlier one back: each swap
  // runs under the client lock and hands back the procedure and value it replaced.
  void SwapJobFilter(JobFilterProc* ppProc, void** ppUser);
  void SetJobFilterClass(int nClass, bool bMember);
  // The client's own completion handling, asked before the job-filter chain: true when the
  // client has taken the finished job, which then goes nowhere else.
  virtual bool RemoveTransID(CTAOriginJob* /*pJob*/) { return false; }
  // The procedure in place and its value, taken together under the lock: read apart, a swap
  // between the two reads would pair one chain's procedure with another's value.
  struct JobFilter {
    JobFilterProc pProc = nullptr;
    void* pUser = nullptr;
  };
  JobFilter GetJobFilter() const;
  // The first job of the running job-filter chain (the chain's reference), or null. The
  // engine is told when a chain starts and ends, so that its clean-up can end one cut off.
  // Read and changed under LockChain() while the engine runs.
  CTAOriginJob* GetChainFirst() const { return m_pChainFirst; }
  void SetChainFirst(CTAOriginJob* pJob);
  // Jobs of one client finish on several engine threads, and on the main thread when the
  // engine shuts down and hands out the jobs it held back: each finished job reads, opens or
  // ends the chain as one step under this lock. Recursive: a procedure may run a job that
  // finishes at once on the thread that filters.
  std::unique_lock<std::recursive_mutex> LockChain() { return std::unique_lock<std::recursive_mutex>(m_chainLock); }

  // The current peer with a reference the caller drops, or null.
  CTAPeerBase* GetCurrentPeer();

  // Relation store.
  bool LookupRelationInfo(const std::string& key, LPSTR lpBuffer, int nSize, INT64 nExpirySeconds);
  void StoreRelationInfo(const std::string& key, const std::string& text);
  void ClearRelationInfo();
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  // Empties the relation store, clears the opened flag, a connected client becomes idle and
  // the key-exchanged flag is cleared.
  virtual void ResetSession();

  // The machine information text: the caller's own when set, else the 29 fields joined by
  // ";", each replaced by a member of the items JSON of the field's key. Cut to nSize - 1.
  void CollectMachineInfo(LPSTR lpBuffer, int nSize);

  // The heartbeat and close requests of the client's protocol on the peer (the caller owns one
  // reference of the transaction; null when the protocol has none) and their answer parsers.
  virtual SKEP_TRANSACTION* HeartBeatRequestBuilder(CTAPeerBase* /*pPeer*/, DWORD /*dwKind*/) { return nullptr; }
  virtual void HeartBeatAnswerParser(CTAPeerBase* /*pPeer*/, const SKEP_MSG* /*pAnswer*/) {}
  virtual SKEP_TRANSACTION* CloseRequestBuilder(CTAPeerBase* /*pPeer*/, DWORD /*dwKind*/) { return nullptr; }
  virtual void CloseAnswerParser(CTAPeerBase* /*pPeer*/, const SKEP_MSG* /*pAnswer*/) {}

 protected:
  const CRTClass* m_pIdentityClass = nullptr;
  int m_nFamily = 0xFFFF;
  int m_nFamilyVersion = 0;
  BYTE m_bHeaderTag = 0;

 private:
  int SetIdentityOption(LPCSTR lpszName, va_list args);
  int GetConnectionOption(LPCSTR lpszName, va_list args, CTAPeerBase* pPeer);
  void SetInternetIp(LPCSTR lpszText);
  std::string ProxyText() const;

  CDUZodava* m_pEngine = nullptr;
  INT_PTR m_nClientData = 0;
  std::atomic<bool> m_bOpened{false};
  CTAIdentity* m_pIdentity = nullptr;
  int m_nClusterId = 0;
  int m_nHostId = 0;
  mutable std::mutex m_lock;
  int m_nConnectState = kIdle;
  JobFilterProc m_pJobFilterProc = nullptr;
  void* m_pJobFilterUser = nullptr;
  std::recursive_mutex m_chainLock;
  CTAOriginJob* m_pChainFirst = nullptr;
  std::set<int> m_jobFilter;
  struct Relation {
    std::string text;
    INT64 nLastUse = 0;
  };
  std::mutex m_relationLock;
  std::map<std::string, Relation> m_relations;
  Clock m_clock;
  std::atomic<bool> m_bKeyExchanged{false};
  int m_nJobTimeout = kDefaultJobTimeout;
  int m_nQSID = 0;
  std::string m_strQSID;
  int m_nInputUIDType = 0;
  std::string m_strUID;
  std::string m_strMachineInfo;
  std::string m_strProductName;
  std::string m_strUserName;
  std::string m_strUserToken;
  BYTE m_bHaveBalance = 1;
  BYTE m_bVerifySign = 1;
  std::string m_strMachineItems;
};

}  // namespace qor::zediv
