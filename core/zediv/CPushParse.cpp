/*
 * Turns the payload of a server push into named values and, for a few push types, acts on a
 * virtual user. A concrete parser's ParsePush reads the head and any delivery header, then calls
 * ParseByType, which picks a decoder by push type and fills the members that _get and the getters
 * return. Bind has to come first, because ParsePush in the concrete parsers returns at once when
 * unbound. Kick-out and the two management pushes also look up a user, raise a relation event and
 * drop the reference they were given.
 */
#include "zediv/CPushParse.h"

#include "clib/ClibAddress.h"
#include "zediv/CTARpcUserTable.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"
#include "zediv/WireText.h"

#include <cstring>

namespace qor::zediv {

namespace {

// The text's pointer into the message (it is terminated there), or null when it is missing.
LPCSTR ReadPointerText(platform::ByteReader& reader) {
  const auto text = ReadWireText(reader);
  return text ? text->data() : nullptr;
}

// A character's value as one hexadecimal digit, as the access point's writer and the
// servers read it (no check: other characters give other values).
DWORD DigitValue(char c) {
  // 'A' is 65 and 'a' is 97, so both cases give 10 here and on the next line.
  if (c >= 'A' && c <= 'Z') return static_cast<DWORD>(c - 55);
  if (c >= 'a' && c <= 'z') return static_cast<DWORD>(c - 87);
  // The unsigned step keeps bytes above 127 from turning negative before the subtraction: '7' is
  // 55 and gives 7.
  return static_cast<DWORD>(static_cast<int>(static_cast<unsigned char>(c)) - 48);
}

// Moves the caller's pointer past what it reads, so a second call continues where the first
// stopped. The first character fills the highest digit, so short text is padded on the right: "1A"
// read as 4 digits gives 0x1A00, not 0x001A.
DWORD Nibbles(LPCSTR& lpszText, int nDigits) {
  DWORD dwValue = 0;
  for (int i = 0; i < nDigits && *lpszText != '\0'; ++i, ++lpszText) {
    // The mask keeps an odd character inside its own digit: 'G' gives 16, which becomes 0 instead
    // of spilling into the digit above.
    dwValue |= (DigitValue(*lpszText) & 0xF) << (4 * (nDigits - 1 - i));
  }
  return dwValue;
}

}  // namespace

void CPushParse::Bind(const PushParseContext& context) {
  // The context is copied, but the user table is only pointed to, so it has to outlive the
  // decoding.
  m_context = context;
  m_bBound = true;
}

void CPushParse::Decode(const BYTE* pMessage, DWORD nLength) {
  // The stop mark must be tested before ParsePush, which overwrites the push type with the one in
  // the message.
  if (m_dwPushType == kStopDecoding || pMessage == nullptr || nLength == 0) return;
  ParsePush(pMessage, nLength);
}

void CPushParse::ParseAccessPointId(LPCSTR lpszAP, DWORD* pdwServer, DWORD* pdwUser) {
  LPCSTR p = opt::OrEmpty(lpszAP);
  // The server part must be read first, as it moves p on to the user part: "00120000ABCD" gives
  // server 0x12 and user 0xABCD. Text of 4 characters or fewer leaves the user at 0.
  const DWORD dwServer = Nibbles(p, 4);
  const DWORD dwUser = Nibbles(p, 8);
  if (pdwServer != nullptr) *pdwServer = dwServer;
  if (pdwUser != nullptr) *pdwUser = dwUser;
}

CTARpcUserInfo* CPushParse::FindUserByAccessPoint(LPCSTR lpszAP) const {
  if (m_context.pUsers == nullptr || lpszAP == nullptr) return nullptr;
  DWORD dwServer = 0;
  DWORD dwUser = 0;
  ParseAccessPointId(lpszAP, &dwServer, &dwUser);
  // User numbers are looked up in this client's table alone, so without this test an id from
  // another server would hit whichever local user has the same number.
  if (dwServer != m_context.dwServerID) return nullptr;
  return m_context.pUsers->FindUser(dwUser);
}

bool CPushParse::HasDeliveryHeader(LPCSTR lpszPrefix) const {
  // An unset client type counts as having the header: 98 gives false, while 99 and unset give
  // true. The answer decides how the next bytes are read, so a wrong one would take header bytes
  // for payload.
  if (m_context.clientType && *m_context.clientType < kHeaderClientType) return false;
  ZedivLogPrintf(5, "%s : NULL OR GetClientType", lpszPrefix);
  if (m_context.clientType) {
    ZedivLogPrintf(5, "%s : %u", lpszPrefix, static_cast<unsigned>(*m_context.clientType));
  } else {
    ZedivLogPrintf(5, "%s : NULL == m_pOriginJob->GetClient()->GetIdentity()", lpszPrefix);
  }
  return true;
}

bool CPushParse::GetValue(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return false;
  ZedivLogPrintf(5, "CPushParse::_get, %s", lpszName);
  if (opt::Is(lpszName, "PushCmdDesc")) {
    // The text is copied into the string, unlike the "PushTQL" data below, whose buffer must stay
    // valid while the parser hands it out.
    m_strPushCmdDesc = opt::OrEmpty(va_arg(args, LPCSTR));
    return true;
  }
  if (opt::Is(lpszName, "PushTQL")) {
    m_pData = static_cast<const BYTE*>(va_arg(args, LPCVOID));
    const int nLength = va_arg(args, int);
    // Null data or a length of zero or less is stored as length 0, so a negative int never becomes
    // a huge DWORD.
    m_nDataLength = m_pData != nullptr && nLength > 0 ? static_cast<DWORD>(nLength) : 0;
    return true;
  }
  if (opt::Is(lpszName, "PushType")) {
    m_dwPushType = static_cast<DWORD>(va_arg(args, int));
    return true;
  }
  return false;
}

bool CPushParse::_get(LPCSTR lpszName, va_list args) {
  // Each name fixes the number and types of the arguments taken, and va_arg cannot check them. A
  // null output pointer is skipped but still consumed, which keeps the following arguments in
  // line.
  if (lpszName == nullptr) return false;
  ZedivLogPrintf(5, "CPushParse::_get, %s", lpszName);
  struct Number {
    LPCSTR lpszName;
    DWORD dwValue;
  };
  const Number numbers[] = {{"PushType", m_dwPushType},     {"VUserID", m_dwVUserID}, {"PushOrgID", m_dwPushOrgID},
                            {"PushOption", m_dwPushOption}, {"APNode", m_dwAPNode},   {"APSession", m_dwAPSession}};
  for (const Number& number : numbers) {
    if (!opt::Is(lpszName, number.lpszName)) continue;
    // Values above 0x7FFFFFFF reach the caller as negative ints: 0xFFFFFFFF arrives as -1.
    if (int* p = va_arg(args, int*)) *p = static_cast<int>(number.dwValue);
    return true;
  }
  if (opt::Is(lpszName, "PushUID") || opt::Is(lpszName, "PushMsg") || opt::Is(lpszName, "PushCmdDesc") ||
      opt::Is(lpszName, "PushDesc")) {
    // "PushCmdDesc" and "PushDesc" both end in the last branch. That pointer belongs to the string
    // and is good only until the description is next changed.
    LPCSTR lpszText = opt::Is(lpszName, "PushUID") ? m_lpszPushUID
        : opt::Is(lpszName, "PushMsg")             ? m_lpszPushMsg
                                                   : m_strPushCmdDesc.c_str();
    if (auto* pp = va_arg(args, LPCSTR*)) *pp = lpszText;
    return true;
  }
  if (opt::Is(lpszName, "PushKickOut")) {
    if (auto* pp = va_arg(args, LPCSTR*)) *pp = m_lpszKickOutAP;
    if (auto* pp = va_arg(args, LPCSTR*)) *pp = m_szKickOutAddress;
    if (auto* pp = va_arg(args, LPCVOID*)) *pp = m_kickOutValue;
    return true;
  }
  if (opt::Is(lpszName, "PushIX")) {
    // Byte and word fields are widened, so callers must pass int pointers for them too.
    if (int* p = va_arg(args, int*)) *p = m_bIXFuncType;
    if (int* p = va_arg(args, int*)) *p = m_wIXFuncID;
    if (int* p = va_arg(args, int*)) *p = static_cast<int>(m_dwIXOrgID);
    if (auto* pp = va_arg(args, LPCVOID*)) *pp = m_pIXData;
    if (int* p = va_arg(args, int*)) *p = static_cast<int>(m_nIXDataLength);
    return true;
  }
  if (opt::Is(lpszName, "PushTQL") || opt::Is(lpszName, "PushTJS") || opt::Is(lpszName, "PushBody")) {
    if (auto* pp = va_arg(args, LPCVOID*)) *pp = m_pData;
    if (int* p = va_arg(args, int*)) *p = static_cast<int>(m_nDataLength);
    return true;
  }
  if (opt::Is(lpszName, "PushFallDown")) {
    if (int* p = va_arg(args, int*)) *p = static_cast<int>(m_dwFallDownServerID);
    if (int* p = va_arg(args, int*)) *p = m_wFallDownServerType;
    if (auto* pp = va_arg(args, LPCSTR*)) *pp = m_lpszFallDownServerName;
    return true;
  }
  return false;
}

void CPushParse::ParseByType(platform::ByteReader& reader) {
  // The whole payload is recorded before any decoder runs, so receivers can read it raw even for
  // types that have no decoder. An empty payload leaves data set earlier through GetValue in
  // place.
  if (reader.ok() && reader.remaining() > 0) {
    m_pData = reader.sub(reader.position(), reader.remaining()).data();
    m_nDataLength = static_cast<DWORD>(reader.remaining());
  }
  switch (m_dwPushType) {
  case kUnknown: ZedivLogPrintf(5, "CPushParse : UNKNOWN"); break;
  case kKickOut: ParseKickOut(reader); break;
  case kMsg:
    m_lpszPushMsg = ReadPointerText(reader);
    ZedivLogPrintf(5, "CPushParse : MSG=%s", opt::OrEmpty(m_lpszPushMsg));
    break;
  case kIX: ParseIX(reader); break;
  case kTQL:
  case kTQL2:
    // No decoding is needed, as the data recorded above is already the result.
    ZedivLogPrintf(5, "CPushParse : TQL Data=0x%p, DataLen=%u", static_cast<const void*>(m_pData), m_nDataLength);
    break;
  case kFallDown: ParseFallDown(reader); break;
  case kCallboard: ZedivLogPrintf(5, "CPushParse : CALLBOARD"); break;
  case kUrgent: ZedivLogPrintf(5, "CPushParse : URGENT"); break;
  case kS2S: ZedivLogPrintf(5, "CPushParse : S2S"); break;
  case kPermission: ZedivLogPrintf(5, "CPushParse : PERMISSION"); break;
  case kMaxType: ZedivLogPrintf(5, "CPushParse : MAXTYPE"); break;
  case kUserManage: ParseUserManage(reader); break;
  case kSSManage: ParseSSManage(reader); break;
  default: break;
  }
}

void CPushParse::ParseKickOut(platform::ByteReader& reader) {
  m_lpszKickOutAP = ReadPointerText(reader);
  if (m_lpszKickOutAP != nullptr) {
    // The address takes 16 bytes and the value 8, each stored only when complete. A message ending
    // after the text keeps just the access point, and one with 20 more bytes keeps the address but
    // no value.
    const std::span<const uint8_t> address = reader.take(sizeof m_kickOutAddress);
    if (reader.ok()) {
      std::memcpy(m_kickOutAddress, address.data(), sizeof m_kickOutAddress);
      CLIB_IP ip;
      std::memcpy(ip.b, m_kickOutAddress, sizeof ip.b);
      clibIPToText(ip, m_szKickOutAddress, sizeof m_szKickOutAddress);
      const std::span<const uint8_t> value = reader.take(sizeof m_kickOutValue);
      if (reader.ok()) std::memcpy(m_kickOutValue, value.data(), sizeof m_kickOutValue);
    }
  }
  ZedivLogPrintf(5, "CPushParse : KICKOUT, APFrom=%s", opt::OrEmpty(m_lpszKickOutAP));
  if (m_context.pUsers == nullptr || m_lpszKickOutAP == nullptr) return;
  DWORD dwServer = 0;
  DWORD dwUser = 0;
  // These two numbers serve only the log line; FindUserByAccessPoint parses the text again for
  // itself.
  ParseAccessPointId(m_lpszKickOutAP, &dwServer, &dwUser);
  ZedivLogPrintf(5, "CPushParse : KICKOUT, APFrom=%s,%d,%d", m_lpszKickOutAP, static_cast<int>(dwServer),
                 static_cast<int>(dwUser));
  CTARpcUserInfo* pUser = FindUserByAccessPoint(m_lpszKickOutAP);
  if (pUser == nullptr) return;
  // The event must come before DelRef, since the reference is what entitles this code to use the
  // user.
  m_context.pUsers->RaiseRelationEvent("KickOut", pUser);
  pUser->DelRef("PUSHING_KICKOUT");
}

// Each field is stored only after its own read succeeded, so a cut message keeps the fields before
// the cut. The fixed part is 1 + 2 + 4 = 7 bytes: a 20-byte payload leaves 13 bytes of data, and
// one of exactly 7 leaves the data pointer unchanged.
void CPushParse::ParseIX(platform::ByteReader& reader) {
  const BYTE bType = reader.u8();
  if (reader.ok()) m_bIXFuncType = bType;
  const WORD wId = reader.u16le();
  if (reader.ok()) m_wIXFuncID = wId;
  const DWORD dwOrg = reader.u32le();
  if (reader.ok()) {
    m_dwIXOrgID = dwOrg;
    if (reader.remaining() > 0) {
      m_pIXData = reader.sub(reader.position(), reader.remaining()).data();
      m_nIXDataLength = static_cast<DWORD>(reader.remaining());
    }
  }
  ZedivLogPrintf(5, "CPushParse : IX FuncType=%u,FuncID=%u,dwIXUOrgID=%u, Data=0x%p, DataLen=%u", m_bIXFuncType,
                 m_wIXFuncID, m_dwIXOrgID, static_cast<const void*>(m_pIXData), m_nIXDataLength);
}

void CPushParse::ParseFallDown(platform::ByteReader& reader) {
  const DWORD dwId = reader.u32le();
  if (reader.ok()) m_dwFallDownServerID = dwId;
  const WORD wType = reader.u16le();
  if (reader.ok()) m_wFallDownServerType = wType;
  // The name is read only after both numbers arrived; a 4-byte payload sets the server ID alone.
  if (reader.ok()) m_lpszFallDownServerName = ReadPointerText(reader);
  ZedivLogPrintf(5, "CPushParse : FALLDOWN ServID=%u, ServType=%u, ServName=%s", m_dwFallDownServerID,
                 m_wFallDownServerType, opt::OrEmpty(m_lpszFallDownServerName));
}

void CPushParse::ParseUserManage(platform::ByteReader& reader) {
  ZedivLogPrintf(5, "CPushParse : USERMANAGE");
  if (m_context.pUsers == nullptr || !reader.ok()) return;
  // The base FindPushUser returns null, so nothing happens here unless the concrete parser
  // overrides it.
  CTARpcUserInfo* pUser = FindPushUser();
  if (pUser == nullptr) return;
  m_dwVUserID = pUser->GetVUserID();
  pUser->SerializeUserR(reader);
  // Raised after the update, so listeners find the user in its new state.
  m_context.pUsers->RaiseRelationEvent("UserManage", pUser);
  pUser->DelRef("PUSHING_USERMANAGE");
}

void CPushParse::ParseSSManage(platform::ByteReader& reader) {
  ZedivLogPrintf(5, "CPushParse : PUSHING_SSMANAGE");
  // The four numbers take 16 bytes and share one check below, which relies on the reader
  // remembering a failed read. With 12 bytes the last read fails and the user stays untouched.
  const DWORD dwSet = reader.u32le();
  const DWORD dwKeep = reader.u32le();
  const DWORD dwData1 = reader.u32le();
  const DWORD dwData2 = reader.u32le();
  // A cut message would clear the user's flags with zeros: only a whole one acts.
  if (m_context.pUsers == nullptr || !reader.ok()) return;
  CTARpcUserInfo* pUser = FindPushUser();
  if (pUser == nullptr) return;
  pUser->SSManager(dwSet, dwKeep, dwData1, dwData2);
  m_context.pUsers->RaiseRelationEvent("SSManage", pUser);
  pUser->DelRef("PUSHING_SSMANAGE");
}

}  // namespace qor::zediv
