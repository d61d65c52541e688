#pragma once
// One TCP connection to a TC server. The Skep peer underneath owns the socket, the queues,
// packing and security; this class adds the TC byte layout (the 12-byte request header and
// the 16-byte answer header of packet family 14), the matching of answers by transaction id,
// the server's own messages, the connection's end for the client, and the server information
// that opens a session: server tables, code pages, security settings, texts and flags, kept
// here and cached per server host in a ".TCS" storage.
//
// Every length and offset taken from an answer is checked against the bytes received. What a
// server sends is never unpacked to disk: the patch archive it may offer is ignored. There is
// no SSL provider, so connect mode 3 fails.

#include "clib/ClibAddress.h"
#include "net/CSkepPeer.h"
#include "tcapi/TcServerInfo.h"
#include "tcapi/TcServerTable.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

class CSkepJob;
class CTcPeer;
class CTcCacheStorage;
class CTcCliModel;
class CTcClient;

// The record handed with the server-information notification (client event 8).
struct TC_SERVER_NOTICE {
  CTcPeer* pPeer;
  CSkepJob* pJob;
  const char* lpszText;  // item 22, "" when absent
  BYTE bFlag;  // bit 3 of the flags byte
};

// The record handed with message 4305 (client event 20): the body as it came.
struct TC_MESSAGE_BODY {
  const BYTE* pData;
  DWORD dwLength;
};

// The record handed when host values and texts are set (client event 9).
struct TC_HOST_NOTICE {
  CSkepJob* pJob;
  BYTE bHasValue1;
  DWORD dwValue1;
  DWORD dwValue2;
  const char* aTexts[3];
};

// The record handed with a pushed call answer (job hook 3): the answer and how it went.
struct TC_PUSH_NOTICE {
  CTcPeer* pPeer;
  BYTE bFuncType;
  WORD wFuncId;
  const BYTE* pData;
  DWORD dwLength;
  DWORD dwErrType;
  DWORD dwErrCode;
  const char* lpszErrText;
};

class CTcPeer : public CSkepPeer {
 public:
  static constexpr BYTE kFamily = 14;
  static constexpr DWORD kRequestHeader = 12;
  static constexpr DWORD kAnswerHeader = 16;
  static constexpr DWORD kTalkingKind = 6;
  static constexpr int kDescSize = 128;

  // Host storage entries.
  enum : BYTE {
    kEntryFirstTable = 0,
    kEntrySecondTable = 1,
    kEntryThirdTable = 2,
    kEntryHostValue1 = 4,
    kEntryHostValue2 = 5,
    kEntryHostText1 = 6,
    kEntryKeyData = 9,
    kEntryBlob = 10,
    kEntryTextCodePage = 224,
    kEntryDictCodePage = 225,
  };

  CTcPeer(CTcCliModel* pModel, DWORD dwUsage);
  ~CTcPeer() override;

  // CSkepCaller: the connection's end and the server's own messages.
  void OnTransaction(IThdCtx* pCtx, CSkepPeer* pPeer, SKEP_TRANSACTION* pTrans) override;
  BOOL BuildRequestHeader(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override;
  BOOL UnpackAnswer(SKEP_TRANSACTION* pTrans, SKEP_MSG* pMsg) override;
  DWORD GetPacketLength(DWORD dwCapacity, const BYTE* pBuf, DWORD dwHeld) override;
  BOOL MatchTransaction(SKEP_TRANSACTION* pRecv, SKEP_TRANSACTION** ppTrans, short* psAnsCode, LONG* pnAnsValue,
                        DWORD* pdwProgress) override;
  void Connect(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, DWORD dwTag, CSkepCaller* pCaller) override;
  void ConnectEx(LPCSTR lpszText, LPCSTR lpszHost, WORD wPort, LONG nMode, void* pTunnel1, void* pTunnel2,
                 void* pTunnel3, DWORD dwTag, CSkepCaller* pCaller) override;

  virtual INT_PTR ReservedPeerQuery() { return 0; }
  virtual CTcCliModel* GetCliModel() { return m_pTcModel; }
  virtual std::recursive_mutex& GetPeerLock() { return GetMutex(); }
  virtual CTcPeer* GetSelf() { return this; }
  // Open for requests now: a connect step then asks it for the server information instead of
  // searching the group's sites again. A peer lent by another connection answers for that one.
  virtual bool IsOpenForRequests() const { return GetState() == SKEP_PEER_OPEN; }
  // A talking transaction with a request buffer of dwSize bytes and its header written;
  // null when no buffer could be had.
  virtual SKEP_TRANSACTION* NewTalking(DWORD dwTransKind, WORD wCode, DWORD dwSize, BYTE bExtLength, BYTE bEncType,
                                       LPCSTR lpszFile, int nLine);
  virtual void ReleaseTalking(SKEP_TRANSACTION* pTrans);
  // Applies the server-information answer body. False when the body is malformed (the job,
  // when given, fails with 10014) or the signature check fails.
  virtual BOOL UpdateServerInfo(CSkepJob* pJob, const BYTE* pBody, DWORD dwLength);

  BOOL LoadServerTables(UINT* pnTextCodePage, UINT* pnDictCodePage);
  // Asks the quote host for the client's public address and port through the model's
  // proxies (CTcPeerPublicAddress.cpp); both outputs stay 0 on any failure.
  static BOOL QueryPublicAddress(CTcCliModel* pModel, CTcClient* pClient, LPCSTR lpszHost, WORD wPort,
                                 CLIB_IP* pAddress, WORD* pwPort);
  void SetHostInfo(CSkepJob* pJob, DWORD dwValue1, DWORD dwValue2, LPCSTR lpszText1, LPCSTR lpszText2,
                   LPCSTR lpszText3);
  BOOL SetConnectMode(LONG nMode, void* pSsl1, void* pSsl2);
  LONG GetConnectMode() const { return m_nConnectMode; }
  void SetOptionFlags(BYTE bFlagA, BYTE bFlagB, DWORD dwValue);
  BYTE GetOptionFlagA() const { return m_bOptionFlagA; }
  BYTE GetOptionFlagB() const { return m_bOptionFlagB; }
  DWORD GetOptionValue() const { return m_dwOptionValue; }
  void SetConnectText(LPCSTR lpszText);
  LPCSTR GetConnectUserData() const { return m_szConnectText; }
  BOOL FindPrefixEntry(LPCSTR lpszText, BYTE abRecord[48]);
  BOOL FindPrefixValues(LPCSTR lpszText, BYTE* pbKind, WORD* pwValue, BYTE* pbByte38, BYTE* pbByte39);

  // What the server told.
  DWORD GetUsage() const { return m_dwUsage; }
  void SetUsage(DWORD dwUsage) { m_dwUsage = dwUsage; }
  LPCSTR GetOemQsTag() const { return m_szOemQsTag; }
  LPCSTR GetServerDesc() const { return m_szServDesc; }
  BYTE GetServerKind() const { return m_bServerKind; }
  LPCSTR GetQuoteHost() const { return m_szQuoteHost; }
  WORD GetQuotePort() const { return m_wQuotePort; }
  const TcServerTable& FirstTable() const { return m_firstTable; }
  const TcServerTable& SecondTable() const { return m_secondTable; }
  const TcServerTable& ThirdTable() const { return m_thirdTable; }
  WORD GetSecondTableTag() const { return m_wSecondTableTag; }
  DWORD GetHostValue1() const { return m_dwHostValue1; }
  DWORD GetHostValue2() const { return m_dwHostValue2; }
  LPCSTR GetHostText(int i) const { return m_strHostTexts[static_cast<size_t>(i)].c_str(); }
  BYTE GetSecurityLevel() const { return m_bSecurityLevel; }
  const std::array<BYTE, 8>& GetSecurityModes() const { return m_abSecurityModes; }
  BYTE GetScntrSupported() const { return m_bScntrSupported; }
  BYTE GetScntrErrCtlOn() const { return m_bScntrErrCtlOn; }
  // Options in the order: IsHasScntr, IsHasIcntr, IsHasCcntr, Is4XStyle, two further,
  // VipHost, three more.
  WORD GetServerOption(int i) const { return m_awOptions[static_cast<size_t>(i)]; }
  const std::vector<BYTE>& GetServerBlob() const { return m_blob; }
  const std::array<BYTE, 16>& GetBlobDigest() const { return m_abBlobDigest; }
  DWORD GetSessionNumber() const { return m_dwSessionNumber; }
  WORD GetSimpleCallCode() const { return m_codes.wSimpleCall; }
  WORD GetClientCheckCode() const { return m_codes.wClientCheck; }
  WORD GetFunctionCallCode() const { return m_codes.wFunctionCall; }
  const CLIB_IP& GetServerSeenAddr() const { return m_serverSeenIp; }
  void SetServerSeenAddr(const CLIB_IP& address, WORD wPort) {
    m_serverSeenIp = address;
    m_wServerSeenPort = wPort;
  }
  // The public address a server of kind 2 made the model learn, when it is a public one.
  const CLIB_IP& GetPublicAddr() const { return m_publicIp; }
  WORD GetPublicPort() const { return m_wPublicPort; }
  WORD GetServerSeenPort() const { return m_wServerSeenPort; }
  // The server host and port the host cache is keyed by; Connect records them.
  void SetDestination(LPCSTR lpszHost, WORD wPort) {
    m_strDestHost = lpszHost != nullptr ? lpszHost : "";
    m_wDestPort = wPort;
  }
  LPCSTR GetDestHost() const { return m_strDestHost.c_str(); }
  WORD GetDestPort() const { return m_wDestPort; }
  BYTE m_bStepByte = 0;

  // Server signatures: checked when the client's connection option asks for it, or, when
  // it leaves it open (-1), when this switch is on. The verifier is given the server's key
  // data, the signature, the QSID and the OEM tag; without one every check fails.
  using SignVerifier =
      std::function<bool(std::span<const BYTE> key, std::span<const BYTE> signature, DWORD dwQsid, LPCSTR lpszOem)>;
  void SetSignCheck(BYTE bOn) { m_bSignCheck = bOn; }
  void SetSignVerifier(SignVerifier verifier) { m_signVerifier = std::move(verifier); }

 private:
  BOOL VerifySignature(CTcCacheStorage* pStorage, std::span<const BYTE> signature, CTcClient* pClient);
  void ResetServerInfo();
  void OnConnectionClosed(SKEP_TRANSACTION* pTrans);
  void OnServerMessage(SKEP_TRANSACTION* pTrans);
  CTcClient* GetTcClient();
  CTcCacheStorage* OpenHostStorage();
  UINT ServerTextCodePage();
  void StoreTable(CTcCacheStorage* pStorage, BYTE cEntry, const TcServerTable& table);
  void ApplyTables(const TC_SERVER_INFO& info, CTcCacheStorage* pStorage, UINT nTextPage);
  void ApplySecurity(const TC_SERVER_INFO& info, CTcCacheStorage* pStorage);
  void ApplyFlags(const TC_SERVER_INFO& info);
  void SetBlob(std::span<const uint8_t> bytes, UINT nTextPage);
  void ApplyPublicAddress(CTcClient* pClient);

  CTcCliModel* m_pTcModel;
  DWORD m_dwUsage;
  BYTE m_bFamily = kFamily;
  char m_szOemQsTag[11] = {};
  char m_szServDesc[kDescSize] = {};
  BYTE m_bServerKind = 1;
  char m_szQuoteHost[256] = {};
  WORD m_wQuotePort = 0;
  TcServerTable m_firstTable{TcServerTable::kFirstRecord};
  WORD m_wSecondTableTag = 0;
  TcServerTable m_secondTable{TcServerTable::kSecondRecord};
  TcServerTable m_thirdTable{TcServerTable::kThirdRecord};
  DWORD m_dwHostValue1 = 0;
  DWORD m_dwHostValue2 = 0;
  std::array<std::string, 3> m_strHostTexts;
  BYTE m_bSecurityLevel = 2;
  std::array<BYTE, 8> m_abSecurityModes{};
  BYTE m_bScntrSupported = 0;
  BYTE m_bScntrErrCtlOn = 0;
  BYTE m_bFlag6 = 0;
  BYTE m_bFlag7 = 0;
  std::array<WORD, 10> m_awOptions{};
  std::vector<BYTE> m_blob;
  std::array<BYTE, 16> m_abBlobDigest{};
  DWORD m_dwSessionNumber = 0;
  TC_REQUEST_CODES m_codes;
  CLIB_IP m_serverSeenIp{};
  WORD m_wServerSeenPort = 0;
  CLIB_IP m_publicIp{};
  WORD m_wPublicPort = 0;
  LONG m_nConnectMode = 0;
  BYTE m_bOptionFlagA = 0;
  BYTE m_bOptionFlagB = 0;
  DWORD m_dwOptionValue = 0;
  char m_szConnectText[128] = {};
  std::string m_strDestHost;
  WORD m_wDestPort = 0;
  void* m_pSslContext = nullptr;
  BYTE m_bSignCheck = 0;
  SignVerifier m_signVerifier;
};
