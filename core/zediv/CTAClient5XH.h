#pragma once
// The client callers get for the type "CT_5XH": it reaches a trading gateway that speaks HTTP
// (packet family 14000, version 4, header tag 14). It builds the gateway's balance query and
// heartbeat, reads their answers, holds what every 5XH request carries (session id, branch
// id, separator, the caller's address texts) and gives the 5XH jobs their key helpers: the
// gateway's public key, the client's key text and the session cipher (triple DES, kept on
// the peer).
//
// Two settings guard the key exchange: "BalanceKey", the triple-DES key every balance answer
// installs until the shake agrees a session key (its default is the key gateways expect), and
// "GatewayKeyPin", the hexadecimal SHA-256 of the gateway's public key; when it is set, a
// touch that brings any other key fails and installs nothing.
//
// Options run under the client's lock. Builders, parsers and key helpers run on the model's
// threads; they take the peer's mutex around its security, never the client's lock with it.

#include "clib/ClibAddress.h"
#include "foundation/Secret.h"
#include "net/SkepRecords.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAFamily.h"
#include "zediv/CTAIdentity.h"
#include "zediv/Http5xhCodec.h"

#include <span>
#include <string>

struct SITE_FIND_INFO;

namespace qor::zediv {

// The identity of the 5XH client; it adds nothing to the base.
class CTAIdentity5XH : public CTAIdentity {
 public:
  static const CRTClass classRT;
  CTAIdentity5XH();
  ~CTAIdentity5XH() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

class CTAClient5XH : public CTAClient, public CTAFamily {
 public:
  static const CRTClass classRT;
  static constexpr int kLoaderCommand = 3000;
  static constexpr LPCSTR kDefaultBalanceKey = "WXYZ@!4052@90";
  static constexpr int kCipherMode = 3;
  static constexpr int kKeyExchangeFailed = 10017;

  CTAClient5XH();
  ~CTAClient5XH() override;

  const CRTClass* GetRTClass() const override { return &classRT; }
  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;

  // Request slots. The gateway has no probe and no close request.
  bool SiteProbeRequestBuilder(const CLIB_IP& localIP, UINT64 u64Mac, BYTE* pBuffer, int nRoom, int* pnCommand,
                               int* pnLength);
  bool SiteProbeAnswerParser(const BYTE* pBody, int nLength, SITE_FIND_INFO& info);
  // The balance request (command 3000): the sslbalance path when the engine's SSLBalance is on.
  SKEP_TRANSACTION* LoaderRequestBuilderAS(CTAPeerBase* pPeer, DWORD dwKind);
  // Every balance answer installs the balance key on the peer and clears the peer's key pair;
  // the answer is read only with SSLBalance on.
  void LoaderAnswerParser(CTAPeerBase* pPeer, const SKEP_MSG* pAnswer, Http5xhBalance& attempt);
  using CTAClient::LoaderAnswerParser;
  SKEP_TRANSACTION* HeartBeatRequestBuilder(CTAPeerBase* pPeer, DWORD dwKind) override;
  // A failed heartbeat is reported as a CTAJob_5xhKeepAlive in the default queue (type 0,
  // the gateway's code and word); the connection stays as it is.
  void HeartBeatAnswerParser(CTAPeerBase* pPeer, const SKEP_MSG* pAnswer) override;
  SKEP_TRANSACTION* CloseRequestBuilder(CTAPeerBase* /*pPeer*/, DWORD /*dwKind*/) override { return nullptr; }
  void CloseAnswerParser(CTAPeerBase* /*pPeer*/, const SKEP_MSG* /*pAnswer*/) override {}

  // A request to the gateway: the POST head, the 5XH head with the transaction id and the
  // payload. Null with *pnError 10002 when no transaction can be had, 10018 when the head
  // does not fit.
  SKEP_TRANSACTION* BuildRequest(CTAPeerBase* pPeer, int nCommand, DWORD dwKind, const std::string& path,
                                 std::span<const BYTE> payload, int* pnError);

  // Key helpers of the 5XH jobs, on the peer's security.
  static bool Encipher(CTAPeerBase* pPeer, BYTE* pData, int nLength);
  static bool Decipher(CTAPeerBase* pPeer, BYTE* pData, int nLength);
  // n rounded up to the cipher's block; 0 without a session cipher.
  static int PaddedLength(CTAPeerBase* pPeer, int nLength);
  // Installs the gateway's public key from the touch answer; false (nothing installed) when
  // the key does not decode or differs from the pinned one.
  bool SetServerPublicKey(CTAPeerBase* pPeer, int nPKIType, int nKeySize, const std::string& strKey);
  // The shake's key text: our public key, Base64, enciphered with the gateway's key, Base64
  // again, URL-encoded. False when the key pair cannot be had or a step fails.
  bool MakeClientKeyText(CTAPeerBase* pPeer, platform::Secret<std::string>& out);
  // Deciphers the shake's key text with our private key and installs it as the session
  // cipher; false (the balance key stays) when any step fails or the key is empty.
  bool SetSessionKey(CTAPeerBase* pPeer, const platform::Secret<std::string>& key);

  UINT64 GetSessionID();
  void SetSessionID(UINT64 u64SessionId);
  int GetBranchID();
  BYTE GetSeparator();
  std::string GetHttpReqIP();
  std::string GetHttpReqMAC();
  bool IsKeepAlive() const { return m_bKeepAlive != 0; }
  // The engine's SSLBalance switch.
  bool UsesSSLBalance() const;

 private:
  // The client's own options, under its lock; false for a name of the base.
  bool SetOwnOption(LPCSTR lpszName, va_list args);
  bool GetOwnOption(LPCSTR lpszName, va_list args);
  std::string HostText(CTAPeerBase* pPeer, int* pnPort) const;

  std::mutex m_lock;
  int m_nBranchID = 1;
  std::string m_strHttpReqIP;
  std::string m_strHttpReqMAC;
  BYTE m_bSeparator = Http5xhCodec::kDefaultSeparator;
  UINT64 m_u64SessionID = 0;
  // Read for the Connection line; nothing clears it yet.
  BYTE m_bKeepAlive = 1;
  platform::Secret<std::string> m_balanceKey{kDefaultBalanceKey};
  std::string m_strKeyPin;
};

}  // namespace qor::zediv
