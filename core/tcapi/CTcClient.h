#pragma once
// One login session of the TC protocol: the identity the client presents, the secrets it
// logs in with, the connection state, the server's per-function-type dictionaries as the
// session last saw them, and the "ClientConfig" document that describes the session.
//
// A client may defer to another (its link): identity getters and secret readers walk the
// chain to its last client, so secondary sessions present the primary's identity. The
// client lock guards the state, the protected values, the dictionaries and the link walk
// of the secret readers; the model's state notification runs inside it. Secrets are kept
// in a scrambled store that is re-keyed every 900 seconds of the model's clock; their
// plain copies live in wiped buffers for one call only. Only the model creates clients.

#include "clib/CSandBox.h"
#include "clib/ClibAddress.h"
#include "clib/ClibConnRecords.h"
#include "docs/CXMLProfile.h"
#include "net/CSkepClient.h"
#include "tcapi/CTcParameterSet.h"
#include "tcapi/TcJobOrder.h"
#include "tcapi/TcPeerFacts.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CIXCommon;
class CXMLProfileSection;
class CSkepJob;
class CSkepPeer;
class CTcCacheStorage;
class CTcCliModel;
class CTcDict;

class CTcClient : public CSkepClient {
 public:
  enum State : int {
    kLoggedIn = 0,
    kIdle = 1,
    kLost = 2,
    kClosedOnRequest = 3,
    kLoggingIn = 4,
    kRelogging = 5,
    kLoggingOut = 6,
    kLoginFailed = 7,
    kReloginFailed = 8,
    kLoggedOut = 9,
    kLostInTransition = 10,
  };
  static constexpr int kSecretSlots = 4;
  static constexpr int kFuncTypes = 6;
  static constexpr INT64 kRekeySeconds = 900;
  static constexpr DWORD kOptionNoPassword = 8;
  static constexpr const char* kDefaultPid = "标准版";
  static constexpr int kConnTextSize = 1024;  // the connection text is kept in secret slot 3

  CTcClient(CTcCliModel* pModel, DWORD dwOptions);
  ~CTcClient() override;

  CTcCliModel* GetCliModel() const { return m_pTcModel; }
  // The client lock, under which the client's jobs step one at a time.
  std::recursive_mutex& GetLock() const { return m_lock; }
  // The attached peer, without a reference.
  CSkepPeer* GetTcPeer();
  void SetLinkClient(CTcClient* pLink);
  CTcClient* GetLinkClient() const { return m_pLink; }
  // The last client of the link chain (this one without a link).
  const CTcClient* GetLastClient() const;
  CTcClient* GetLastClient() { return const_cast<CTcClient*>(std::as_const(*this).GetLastClient()); }

  // ---- Identity ---------------------------------------------------------------------------
  WORD GetClientType() const;
  WORD GetClientVersion() const;  // major << 8 plus the two decimals
  WORD GetClientBuild() const;
  float GetClientVersionValue() const;
  void SetIdentity(WORD wClientType, LPCSTR lpszVersion);
  BYTE GetCliKind() const;
  BYTE GetCliSubKind() const;
  void SetCliKind(BYTE bKind) { m_bCliKind = bKind; }
  void SetCliSubKind(BYTE bSubKind) { m_bCliSubKind = bSubKind; }
  void SetQsid(DWORD dwQsid, LPCSTR lpszText);
  DWORD GetQsid() const { return GetLastClient()->m_dwQsid; }
  LPCSTR GetQsidText() const { return GetLastClient()->m_szQsid; }
  void SetPid(LPCSTR lpszPid);
  LPCSTR GetPid() const { return GetLastClient()->m_szPid; }
  void SetGroupId(DWORD dwGroupId) { m_dwGroupId = dwGroupId; }
  DWORD GetGroupId() const { return GetLastClient()->m_dwGroupId; }
  void SetBranchId(WORD wBranchId) { m_wBranchId = wBranchId; }
  void SetEntryId(WORD wEntryId) { m_wEntryId = wEntryId; }
  // The branch id of the last client, else the entry id the server reported.
  WORD GetBranchOrEntryId() const;
  WORD GetBranchId() const { return GetLastClient()->m_wBranchId; }
  BOOL SetClientText(int nKind, LPCSTR lpszText);
  // Kinds 0-4; kind 0 is the options as a number. Null for other kinds.
  LPCSTR GetClientText(int nKind);
  DWORD GetOptions() const { return m_dwOptions; }
  void SetNetInfo(const CLIB_IP& ip, WORD wPort, const BYTE abMac[6]);
  // The last client's internet address and port, else (all zero) the peer's best ones.
  void GetInternetInfo(const TC_PEER_FACTS* pPeer, CLIB_IP* pIp, WORD* pwPort) const;
  void GetLocalMac(const TC_PEER_FACTS* pPeer, BYTE abMac[6]) const;
  void SetQosInfo(DWORD dwBestSite, DWORD dwNetDelay, DWORD dwBackEndDelay, DWORD dwConnNum, DWORD dwMaxConnNum,
                  DWORD dwWeight);
  void SetProtocolFlagsUnmasked(BYTE bUnmasked) { m_bProtocolUnmasked = bUnmasked; }
  void AddProtocolFlags(BYTE bBits) { m_bProtocolFlags |= bBits; }
  BYTE GetProtocolFlags() const { return m_bProtocolFlags & (m_bProtocolUnmasked ? 0xFF : 0xF8); }
  void SetServerCodePages(UINT nTextPage, UINT nDictPage);
  UINT GetServerTextCodePage() const { return m_nServerTextCodePage; }
  UINT GetServerDictCodePage() const { return m_nServerDictCodePage; }
  void SetServerStartupTime(DWORD dwTime) { m_dwServerStartup = dwTime; }
  void SetConnFlags(int nA, int nB);
  const CLIB_CONN_FLAGS& GetConnFlags() const { return m_connFlags; }
  void SetConnOption(int nValue);
  int GetConnOption() const { return m_nConnOption; }
  // Takes over what the other client was given through the setters: identity, texts,
  // connection flags and option, machine source, default parameters and link. Secrets, state,
  // dictionaries and what a login brought are the session's own and stay as they are.
  void CopySettings(CTcClient& other);
  // Copies the set and marks it present; null clears both.
  void SetDefaultParameterSet(const CTcParameterSet* pSet);
  // The last client's set, null unless present. Valid while that client lives.
  const CTcParameterSet* GetDefaultParameterSet() const;
  void SetKhjyFuncId(WORD wFuncId) { m_wKhjyFuncId = wFuncId; }
  WORD GetKhjyFuncId() const { return m_wKhjyFuncId; }
  void SetConnectStepValue(int nValue) { m_nConnectStepValue = nValue; }
  int GetConnectStepValue() const { return m_nConnectStepValue; }

  // ---- Protected values -------------------------------------------------------------------
  // Reads the slot of the last client into the buffer (empty when unreadable).
  LPSTR GetSecretText(int nSlot, LPSTR lpszOut, int nSize);
  BYTE GetSecretKind();
  void SetLoginSecrets(BYTE bUidType, LPCSTR lpszUid, LPCSTR lpszSecret1, LPCSTR lpszSecret0);
  // Slots 0 and 1 on this client only, slots 2 (with its kind) and 3 along the chain.
  BOOL SetSecretText(int nSlot, LPCSTR lpszText, BYTE bKind = 0);
  bool VerifyPassword(LPCSTR lpszText, bool bThrottle);
  void SetSecretPenaltySleep(CSandBox::PenaltySleep fn);
  BYTE GetLoginUidType() const { return m_bUidType; }
  LPCSTR GetLoginUid() const { return m_szUid; }

  // ---- State and reconnection -------------------------------------------------------------
  int GetStatus() const { return m_nState.load(); }
  void SetStatus(int nState);
  int GetState8Count() const { return m_nState8Count; }
  // The site a re-login started from (an index into its group's sites; -1: none yet).
  int GetSiteIndex() const { return m_nSiteIndex; }
  void SetSiteIndex(int nIndex) { m_nSiteIndex = nIndex; }
  // The state after the peer's connection closed; the state is set and the model told.
  void OnConnectionClosed(DWORD dwCloseKind, DWORD dwCloseCode);
  // The end of pPeer's connection, as the peer tells it: when pPeer is still the client's peer
  // it is let go and the state moves as above. The check and the change are one step under the
  // client lock, so a notice that waited for the lock while a new login began leaves that login
  // alone. False, with nothing done, for a peer the client no longer holds.
  bool OnPeerClosed(CSkepPeer* pPeer, DWORD dwCloseKind, DWORD dwCloseCode);
  bool CanReconnect(int nKind, INT64 tNow);
  void RequestReconnect() { ++m_nReconnRequests; }
  void MarkDisconnected(INT64 tNow);
  void Disconnect();
  void SetReconnectEnabled(BYTE bEnabled) { m_bReconnEnabled = bEnabled; }
  LONG GetReconnectRequests() const { return m_nReconnRequests.load(); }
  DWORD GetConnectSeq() const { return m_dwConnectSeq; }
  // A new login or re-login starts; the number never comes back to 0.
  DWORD NextConnectSeq();
  // With no peer, reconnecting enabled and the state 2, 3 or 8: the parameters go into the
  // last client's default set (when it has one) and the model schedules a reconnect of
  // kind 3. Answers whether it did.
  bool Reconnect(const CTcParameterSet* pParams);
  // With CanReconnect: the owner hears of the start (client event 5) and an asynchronous
  // re-login job starts. Answers whether one did.
  bool TryReconnect(int nKind, INT64 tNow);

  // ---- Jobs -------------------------------------------------------------------------------
  // Each answers the job with the creator's reference, or null (no factory, or the re-login
  // condition not met). The TC flags given get bit 2 (CTcJob::kNoConnCheck).
  CSkepJob* CreateConnectJob(UINT64 u64User, DWORD dwTcFlags);
  CSkepJob* CreateLoginJob(const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags);
  // Only without a peer, with reconnecting enabled and in state 2, 3 or 8.
  CSkepJob* CreateReloginJob(const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags);
  CSkepJob* CreateLogoutJob(const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags);
  // A raw call with TC flag bit 3, else a simple call with bit 4, else a function call.
  CSkepJob* CreateCallJob(DWORD dwRequestValue, BYTE cFuncType, WORD wFuncId, DWORD dwSkepFlags,
                          const CTcParameterSet* pParams, UINT64 u64User, DWORD dwTcFlags);
  CSkepJob* CreateAsyncReloginJob();

  // ---- Dictionaries -----------------------------------------------------------------------
  // Index 0 or 1; the digest of the bytes is kept. FALSE for other indexes.
  BOOL SetCommonDict(int nIndex, const BYTE* pBytes, DWORD dwLength);
  // Types 0-5; the digest and the length are kept. FALSE (nothing changed) above 5.
  BOOL SetFuncDict(int nFuncType, const BYTE* pBytes, DWORD dwLength);
  // A new reference the caller releases, or null.
  CTcDict* GetCommonDict(int nIndex);
  CTcDict* GetFuncDict(int nFuncType);
  BOOL GetFuncDictDigest(int nFuncType, BYTE abDigest[16], DWORD* pdwLength);
  BOOL GetCommonDictDigest(int nIndex, BYTE abDigest[16]);
  // The dictionaries and branch values as the cache storages last kept them. The entry
  // storage is keyed by the QSID and branch (or entry) id of the last client, the branch
  // storage by the QSID and the login branch, the user storage also by the login user.
  BOOL LoadCommonDicts();
  BOOL LoadBranchCache();
  void TouchUserCache();
  void SetConfigs(const BYTE* pBytes, DWORD dwLength);
  BOOL GetConfigsDigest(BYTE abDigest[16]);
  // Stores the branch values and texts (cached, then turned into the local code page) and
  // tells the model's owner (client event 10).
  void SetBranchInfo(void* pJob, DWORD dwValue1, DWORD dwValue2, LPCSTR lpszText1, LPCSTR lpszText2, LPCSTR lpszText3);
  DWORD GetBranchValue(int nIndex) const { return nIndex == 0 ? m_adwBranchValues[0] : m_adwBranchValues[1]; }
  const std::string& GetBranchText(int nIndex) const {
    return m_astrBranchTexts[nIndex < 0 || nIndex > 2 ? 0 : nIndex];
  }

  // ---- Login summary and the session document ---------------------------------------------
  // "branch,uid,name,YMT"; nothing happens for an empty text.
  void ParseLoginSummary(LPCSTR lpszText);
  DWORD GetLoginBranch() const { return m_dwLoginBranch; }
  LPCSTR GetLoginName() const { return m_szLoginName; }
  LPCSTR GetLoginYmt() const { return m_szLoginYmt; }
  LPCSTR GetLoginMessage() const { return m_szLoginMessage; }
  void SetLoginMessage(LPCSTR lpszText);
  void SetBranchName(LPCSTR lpszText);
  LPCSTR GetBranchName() const { return m_szBranchName; }
  void WriteSessionUsed();
  // Renders the profile into the buffer; the length, 0 on failure.
  int SaveConfig(LPSTR lpBuffer, int nSize);
  void ClearConfig();
  CXMLProfile& GetProfile() { return m_profile; }

  // The values of the peer's third server table for the text (CTcPeer::FindPrefixValues);
  // false without a peer.
  BOOL FindServerEntry(LPCSTR lpszText, BYTE* pbKind, WORD* pwValue, BYTE* pbByte38, BYTE* pbByte39);

  // ---- Machine information ----------------------------------------------------------------
  void SetMachineSource(LPCSTR lpszJson);
  // The desktop form into the buffer; facts of the client's own peer when none are given.
  LPSTR BuildMachineInfo(const TC_PEER_FACTS* pPeer, LPSTR lpszOut, int nSize);
  // Fills the template's placeholders; the result is GetMobileMachineInfo.
  void BuildMobileMachineInfo(LPCSTR lpszTemplate, const TC_PEER_FACTS* pPeer);
  LPCSTR GetMobileMachineInfo() const { return m_strMobileInfo.c_str(); }
  static LPCSTR GetMobileMachineInfoFmt();
  // The tunnel and security texts of the session document.
  static void GetTunnelTexts(const TC_PEER_FACTS& facts, std::string* pTunnel, std::string* pSecurity);
  // One row of a login answer: (field id, value) in column order.
  using AnswerRow = std::vector<std::pair<WORD, std::string>>;
  static AnswerRow ReadAnswerRow(CIXCommon& answer, int nRow);
  // The login sections from row 1 of a login answer; the summary fields too when asked.
  void BuildLoginInfo(CIXCommon& answer, const TC_PEER_FACTS& peer, bool bWithSummary);
  void BuildLoginInfo(const AnswerRow& row, const TC_PEER_FACTS& peer, bool bWithSummary);
  void BuildSubUIDs(CIXCommon& answer, bool bSkipFirst);
  // A login answer (struct 101) or the answer of a failed login: the summary, the login
  // message, the login sections, then the branch cache and the user cache.
  void OnLoginAnswer(CIXCommon& answer, const TC_PEER_FACTS* pPeer);
  void SetLoginExtText(CIXCommon& answer);
  LPCSTR GetLoginExtText() const { return m_szLoginText; }
  // The columns and (for a return number not below 0) the rows of an answer into the
  // section at the path.
  void WriteFieldInfo(CIXCommon& answer, LPCSTR lpszSectionPath);

  // The model's heartbeat tick (the peer calls it): re-keys the secret store when it is due,
  // then, while logged in or logging in or out, sends a heartbeat when the peer has been
  // idle for the span and closes a peer that has been silent for twice the span.
  void OnClientTimer(IThdCtx* pCtx) override;
  void RunTimer(INT64 tNow);
  INT64 GetLastRekey() const { return m_tLastRekey; }
  // The scrambled store as it lies in memory, for checks that re-keying changed it.
  const CSandBox& GetSecretStore() const { return m_store; }

 private:
  // Moves the state for a closed connection, under the client lock; the old state out.
  int MoveStateForClose(DWORD dwCloseKind, DWORD dwCloseCode, bool* pbRequested);

  // A link chain longer than this is a loop someone made by mistake; the walk stops there.
  static constexpr int kMaxLinkDepth = 32;

  struct DictSlot {
    CTcDict* pDict = nullptr;
    BYTE abDigest[16] = {};
    DWORD dwLength = 0;
  };

  bool FillPeerFacts(TC_PEER_FACTS* pFacts);
  void ResetSecretsLocked();
  bool StoreSecretLocked(int nSlot, LPCSTR lpszText);
  void Rekey();
  void ReplaceDict(DictSlot& slot, const BYTE* pBytes, DWORD dwLength);
  // Opens a storage of the model; null when it has none to give.
  CTcCacheStorage* OpenEntryStorage();
  CTcCacheStorage* OpenBranchStorage();
  // Empties a storage kept under other code pages and records the client's.
  void CheckCodePages(CTcCacheStorage* pStorage);
  void ConvertBranchTexts();
  void WriteConfigsSection(const BYTE* pBytes, DWORD dwLength);
  CSkepJob* MakeJob(TC_JOB_ORDER order);
  bool CanRelogin();  // under the lock
  void KeepAlive(INT64 nNowMs);
  std::string MachineItem(int nItem, const TC_PEER_FACTS* pPeer, bool bIPv6) const;
  std::vector<std::string> MachineValues(const TC_PEER_FACTS* pPeer, LPCSTR lpszLogLabel);
  static void WriteRowFields(CXMLProfileSection& section, const AnswerRow& row);

  CTcCliModel* m_pTcModel;
  time_t m_tCreated;
  char m_szPresetMachineInfo[1024] = {};
  char m_aszClientTexts[5][64] = {};
  DWORD m_dwOptions;
  mutable std::recursive_mutex m_lock;
  CSandBox m_store;
  BYTE m_bSecretKind = 0;
  INT64 m_tLastRekey = 0;
  DWORD m_adwQos[6] = {};
  INT64 m_nQosTimeMs = 0;
  BYTE m_bProtocolUnmasked = 0;
  CTcClient* m_pLink = nullptr;
  DWORD m_dwQsid = 0;
  char m_szQsid[32] = {};
  char m_szPid[32] = {};
  DWORD m_dwGroupId = 0;
  WORD m_wBranchId = 0;
  WORD m_wEntryId = 0;
  CLIB_IP m_inetIp = {};
  WORD m_wInetPort = 0;
  BYTE m_abLocalMac[6] = {};
  BYTE m_bUidType = 8;
  char m_szUid[64] = {};
  CLIB_CONN_FLAGS m_connFlags = {13, 1, 1, 1};  // the record's defaults
  int m_nConnOption = -1;
  WORD m_wClientType = 0;
  float m_fClientVer = 0;
  WORD m_wClientBuild = 0;
  BYTE m_bCliKind = 0;
  BYTE m_bCliSubKind = 255;
  BYTE m_bHasParams = 1;
  CTcParameterSet m_defaultParams;
  UINT m_nServerTextCodePage;
  UINT m_nServerDictCodePage;
  DictSlot m_aCommonDicts[2];
  DWORD m_dwServerStartup = 0;
  BYTE m_bProtocolFlags = 0;
  DWORD m_dwLoginBranch = 0;
  BYTE m_bLoginUidType = 8;
  char m_szLoginUid[64] = {};
  char m_szLoginName[64] = {};
  char m_szLoginYmt[64] = {};
  char m_szLoginText[1024] = {};
  char m_szLoginShortText[16] = {};
  char m_szLoginMessage[4096] = {};
  CXMLProfile m_profile;
  DictSlot m_aFuncDicts[kFuncTypes];
  char m_szBranchName[64] = {};
  DWORD m_adwBranchValues[2] = {};
  std::string m_astrBranchTexts[3];
  BYTE m_abConfigsDigest[16] = {};
  BYTE m_bReconnEnabled = 1;
  std::atomic<int> m_nState{kIdle};
  DWORD m_dwConnectSeq = 0;
  INT64 m_tLastDisconnect = 0;
  int m_nState8Count = 0;
  int m_nSiteIndex = -1;
  std::atomic<LONG> m_nReconnRequests{0};
  std::string m_strMachineSource;
  std::string m_strMobileInfo;
  std::string m_strClientTextValue;
  WORD m_wKhjyFuncId = 0;  // the engine's "FuncID_KHJY"
  int m_nConnectStepValue = -1;
};

// The fixed build tag of the TC library.
LPCSTR TcLibGetBuildTag();
