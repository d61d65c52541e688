#pragma once
// The decoder of a server push: the push type and option, the delivery header (who the push
// is for) and the payload of the push type, kept as named values a receiver reads through
// _get. The three delivery paths (route, roam, chain) differ only in their head and header
// and live in CPushParse_X7.h.
//
// The parser never owns the message: texts and data it hands out point into the bytes given
// to ParsePush, which its job keeps for as long as the job lives. Every read is
// bounds-checked; a short or malformed message ends the decoding silently, keeping the values
// decoded so far.
//
// For an RPC relay, pushes may act on virtual users: a kick-out tells the relation module,
// user and session management update the user. Such a push only ever acts on the user its
// own delivery information names (the access point of a routed push, the call of a chained
// push); a push that names none changes no user.
//
// Option types: numbers read are int*, texts read LPCSTR*, data read (LPCVOID*, int*).
// GetValue writes: "PushCmdDesc" LPCSTR, "PushTQL" (LPCVOID, int), "PushType" int.

#include "clib/ClibTypes.h"
#include "foundation/Bytes.h"

#include <cstdarg>
#include <optional>
#include <string>

namespace qor::zediv {

class CTARpcUserInfo;
class CTARpcUserTable;

// What a parser needs to know of its job's client.
struct PushParseContext {
  // The client's ClientType when the job has a client with an identity.
  std::optional<WORD> clientType;
  // Set when the client is an RPC client with an engine: its users and its ServerID.
  CTARpcUserTable* pUsers = nullptr;
  DWORD dwServerID = 0;
};

class CPushParse {
 public:
  enum : DWORD {
    kUnknown = 0,
    kKickOut = 102,
    kMsg = 103,
    kIX = 104,
    kTQL = 105,
    kTQL2 = 106,
    kFallDown = 107,
    kCallboard = 108,
    kUrgent = 109,
    kS2S = 600,
    kUserManage = 601,
    kPermission = 603,
    kSSManage = 605,
    kMaxType = 613,
    // A receiver sets this push type before completion to have the push delivered undecoded.
    kStopDecoding = 41205,
  };
  // Client types from this one on receive the delivery header.
  static constexpr WORD kHeaderClientType = 99;
  static constexpr DWORD kMaxPushingLevel = 31;

  CPushParse() = default;
  virtual ~CPushParse() = default;
  CPushParse(const CPushParse&) = delete;
  CPushParse& operator=(const CPushParse&) = delete;

  // Binds the parser to its job's client; an unbound parser decodes nothing.
  void Bind(const PushParseContext& context);
  bool IsBound() const { return m_bBound; }

  // Sets a value; false for a name it does not know.
  virtual bool GetValue(LPCSTR lpszName, va_list args);
  virtual bool _get(LPCSTR lpszName, va_list args);
  virtual void ParsePush(const BYTE* pMessage, DWORD nLength) = 0;
  // The decoding its job runs once before delivery: nothing for an empty message or once a
  // receiver has set the push type to kStopDecoding.
  void Decode(const BYTE* pMessage, DWORD nLength);

  // An access-point id "%04X%08X": up to 4 characters of server part, up to 8 of user part.
  static void ParseAccessPointId(LPCSTR lpszAP, DWORD* pdwServer, DWORD* pdwUser);

  DWORD GetPushType() const { return m_dwPushType; }
  DWORD GetPushOption() const { return m_dwPushOption; }
  DWORD GetPushOrgID() const { return m_dwPushOrgID; }
  LPCSTR GetPushUID() const { return m_lpszPushUID; }
  DWORD GetVUserID() const { return m_dwVUserID; }
  LPCSTR GetPushMsg() const { return m_lpszPushMsg; }
  LPCSTR GetKickOutAP() const { return m_lpszKickOutAP; }
  LPCSTR GetKickOutAddressText() const { return m_szKickOutAddress; }
  const BYTE* GetKickOutValue() const { return m_kickOutValue; }
  BYTE GetIXFuncType() const { return m_bIXFuncType; }
  WORD GetIXFuncID() const { return m_wIXFuncID; }
  DWORD GetIXOrgID() const { return m_dwIXOrgID; }
  const BYTE* GetIXData() const { return m_pIXData; }
  DWORD GetIXDataLength() const { return m_nIXDataLength; }
  const BYTE* GetData() const { return m_pData; }
  DWORD GetDataLength() const { return m_nDataLength; }
  DWORD GetFallDownServerID() const { return m_dwFallDownServerID; }
  WORD GetFallDownServerType() const { return m_wFallDownServerType; }
  LPCSTR GetFallDownServerName() const { return m_lpszFallDownServerName; }
  const std::string& GetPushCmdDesc() const { return m_strPushCmdDesc; }
  DWORD GetAPNode() const { return m_dwAPNode; }
  DWORD GetAPSession() const { return m_dwAPSession; }

 protected:
  const PushParseContext& Context() const { return m_context; }
  // Whether the message carries a delivery header for this client; logs why under the prefix.
  bool HasDeliveryHeader(LPCSTR lpszPrefix) const;
  // Decodes the payload of the push type from the reader's position.
  void ParseByType(platform::ByteReader& reader);
  // The virtual user this push names, with a reference the caller drops; null when it names
  // none or the user is gone.
  virtual CTARpcUserInfo* FindPushUser() { return nullptr; }
  // The user of an access point when its server part is this client's.
  CTARpcUserInfo* FindUserByAccessPoint(LPCSTR lpszAP) const;

  DWORD m_dwPushType = 0;
  DWORD m_dwPushOption = 0;
  DWORD m_dwPushOrgID = 0;
  LPCSTR m_lpszPushUID = nullptr;
  DWORD m_dwVUserID = 0;
  LPCSTR m_lpszPushMsg = nullptr;
  LPCSTR m_lpszKickOutAP = nullptr;
  BYTE m_kickOutAddress[16] = {};
  BYTE m_kickOutValue[8] = {};
  char m_szKickOutAddress[96] = {};
  BYTE m_bIXFuncType = 0;
  WORD m_wIXFuncID = 0;
  DWORD m_dwIXOrgID = 0;
  const BYTE* m_pIXData = nullptr;
  DWORD m_nIXDataLength = 0;
  const BYTE* m_pData = nullptr;
  DWORD m_nDataLength = 0;
  DWORD m_dwFallDownServerID = 0;
  WORD m_wFallDownServerType = 0;
  LPCSTR m_lpszFallDownServerName = nullptr;
  std::string m_strPushCmdDesc;
  DWORD m_dwAPNode = 0;
  DWORD m_dwAPSession = 0;

 private:
  void ParseKickOut(platform::ByteReader& reader);
  void ParseIX(platform::ByteReader& reader);
  void ParseFallDown(platform::ByteReader& reader);
  void ParseUserManage(platform::ByteReader& reader);
  void ParseSSManage(platform::ByteReader& reader);

  PushParseContext m_context;
  bool m_bBound = false;
};

}  // namespace qor::zediv
