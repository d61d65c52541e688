/*
 * Keeps the data of one virtual user, lets callers write and read it by option name, and turns it
 * into a wire record and back. Texts pass through Cut or ReadText, which hold them to the field's
 * length. The reader helpers store a value only after the read succeeded, and SerializeUserR
 * chains them in the order SerializeUserW writes, so the two must change together. The object
 * deletes itself when DelRef takes the last reference.
 */
#include "zediv/CTARpcUserInfo.h"

#include "zediv/CTARpcUserTable.h"
#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"
#include "zediv/WireText.h"

#include <cstring>

namespace qor::zediv {

namespace {

// The whole wire text is consumed even when it is longer than nKeep, so the next field starts at
// the right place; only the stored copy is cut.
bool ReadText(platform::ByteReader& reader, std::string& field, size_t nKeep) {
  const auto text = ReadWireText(reader);
  if (!text) return false;
  field.assign(text->substr(0, nKeep));
  return true;
}

template <typename T>
bool ReadNumber(platform::ByteReader& reader, T& field) {
  // Reading into a local first keeps the old field value when the record ends early. The width on
  // the wire follows the field's type: a BYTE takes 1 byte, a WORD 2 and a DWORD 4.
  T value{};
  if constexpr (sizeof(T) == 1) {
    value = reader.u8();
  } else if constexpr (sizeof(T) == 2) {
    value = reader.u16le();
  } else {
    value = reader.u32le();
  }
  if (!reader.ok()) return false;
  field = value;
  return true;
}

bool ReadBytes(platform::ByteReader& reader, BYTE* pField, size_t nSize) {
  const std::span<const uint8_t> bytes = reader.take(nSize);
  // The check must come before the copy, because a failed take need not give nSize bytes to copy
  // from.
  if (!reader.ok()) return false;
  std::memcpy(pField, bytes.data(), nSize);
  return true;
}

}  // namespace

CTARpcUserInfo::CTARpcUserInfo() { ZedivLogPrintf(5, "CTARpcUserInfo(),0x%p", static_cast<void*>(this)); }

CTARpcUserInfo::~CTARpcUserInfo() { ZedivLogPrintf(5, "~CTARpcUserInfo(),0x%p", static_cast<void*>(this)); }

void CTARpcUserInfo::AddRef() {
  const DWORD nBefore = m_nRefCount.fetch_add(1);
  ZedivLogPrintf(5, "CTARpcUserInfo::AddRef() 0x%p,\trefcount=%u", static_cast<void*>(this), nBefore);
}

void CTARpcUserInfo::DelRef(LPCSTR lpszOperation) {
  const DWORD nBefore = m_nRefCount.fetch_sub(1);
  ZedivLogPrintf(5, "CTARpcUserInfo::DelRef() 0x%p, refcount=%u, %s", static_cast<void*>(this), nBefore,
                 lpszOperation != nullptr ? lpszOperation : "");
  // fetch_sub returns the count before the change, so 1 means this call took the last reference.
  // Nothing may touch the object after this line.
  if (nBefore == 1) delete this;
}

std::string CTARpcUserInfo::Cut(LPCSTR lpszText, size_t nMax) {
  if (lpszText == nullptr) return {};
  // strnlen looks at no more than nMax characters, so a longer text is cut and need not end within
  // them. A device name of 20 characters keeps its first 15.
  return std::string(lpszText, strnlen(lpszText, nMax));
}

void CTARpcUserInfo::SetVUserData(LPCSTR lpszText) {
  if (lpszText != nullptr) m_strVUserData = Cut(lpszText, kLongText);
}

void CTARpcUserInfo::SetMAC(const BYTE mac[6]) { std::memcpy(m_mac, mac, sizeof m_mac); }

// The three ids start out equal but may part later: "APSocketID" can be set by option and
// SerializeUserR overwrites the session id. m_dwVUserID is written only here.
void CTARpcUserInfo::SetAssignedId(DWORD dwId) {
  m_dwVUserID = dwId;
  m_dwSessionID = dwId;
  m_dwAPSocketID = dwId;
}

void CTARpcUserInfo::SSManager(DWORD dwSet, DWORD dwKeep, DWORD dwData1, DWORD dwData2) {
  ZedivLogPrintf(5, "CTARpcUserInfo::SSManager() 0x%08X, 0x%08X, 0x%08X, 0x%08X", dwSet, dwKeep, dwData1, dwData2);
  // Bits outside dwKeep are cleared unless dwSet brings them in. With flags 0x0F, dwSet 0x10 and
  // dwKeep 0x03 the result is 0x10 | 0x03 = 0x13.
  m_dwFlags = dwSet | (dwKeep & m_dwFlags);
  m_dwData1 = dwData1;
  m_dwData2 = dwData2;
}

void CTARpcUserInfo::SetCutText(std::string& field, va_list args) { field = Cut(va_arg(args, LPCSTR), kLongText); }

// The name decides which type is pulled from args, so the caller must pass exactly that type. An
// unknown name reads no argument and gives -1.
int CTARpcUserInfo::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (opt::Is(lpszName, "VUserData")) {
    SetVUserData(va_arg(args, LPCSTR));
  } else if (opt::Is(lpszName, "UserManage")) {
    LPCSTR lpszEvent = va_arg(args, LPCSTR);
    // This option changes no field; it passes the event on through the table. Without a table or
    // an event name nothing happens, and the result is still 0.
    if (m_pTable != nullptr && lpszEvent != nullptr) m_pTable->RaiseRelationEvent(lpszEvent, this);
  } else if (opt::Is(lpszName, "APSocketID")) {
    m_dwAPSocketID = va_arg(args, DWORD);
  } else if (opt::Is(lpszName, "CodePage")) {
    m_dwCodePage = va_arg(args, DWORD);
  } else if (opt::Is(lpszName, "UOrgID")) {
    m_dwUOrgID = va_arg(args, DWORD);
  } else if (opt::Is(lpszName, "RoleID")) {
    m_dwRoleID = va_arg(args, DWORD);
  } else if (opt::Is(lpszName, "AccessCode")) {
    m_dwAccessCode = va_arg(args, DWORD);
  } else if (opt::Is(lpszName, "ZoneID")) {
    // Types smaller than int are widened when passed through "...", so the argument is read as int
    // and then narrowed. A value of 300 would be stored as 44.
    m_bZoneID = static_cast<BYTE>(va_arg(args, int));
  } else if (opt::Is(lpszName, "EntryPoint")) {
    m_wEntryPoint = static_cast<WORD>(va_arg(args, int));
  } else if (opt::Is(lpszName, "UOrg")) {
    SetCutText(m_strUOrg, args);
  } else if (opt::Is(lpszName, "UID")) {
    SetCutText(m_strUID, args);
  } else if (opt::Is(lpszName, "UName")) {
    SetCutText(m_strUName, args);
  } else {
    ZedivLogPrintf(3, "CTARpcUserInfo::_set NOT FOUND %s", lpszName);
    return -1;
  }
  return 0;
}

void CTARpcUserInfo::CopyAddressText(LPCSTR lpszText, va_list args) {
  LPSTR lpBuffer = va_arg(args, LPSTR);
  int* pnLength = va_arg(args, int*);
  if (lpBuffer == nullptr || pnLength == nullptr) return;
  // *pnLength is the buffer's room on entry and the copied count on return; zero or less means no
  // room. A text of 12 characters with room for 8 copies 8 and sets the length to 8, so a cut text
  // is not reported.
  const size_t nRoom = *pnLength > 0 ? static_cast<size_t>(*pnLength) : 0;
  const size_t nCopy = strnlen(lpszText, nRoom);
  std::memcpy(lpBuffer, lpszText, nCopy);
  *pnLength = static_cast<int>(nCopy);
}

int CTARpcUserInfo::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  ZedivLogPrintf(5, "CTARpcUserInfo::_get, %s", lpszName);
  struct Number {
    LPCSTR lpszName;
    DWORD dwValue;
  };
  // The DWORD options share one path: the table pairs each name with the value at the time of this
  // call. A new DWORD option needs just one more entry.
  const Number numbers[] = {{"VUserID", m_dwVUserID},     {"Flags", m_dwFlags},           {"Data1", m_dwData1},
                            {"Data2", m_dwData2},         {"ClientVer", m_dwClientVer},   {"ServerID", m_dwServerID},
                            {"SessionID", m_dwSessionID}, {"APSocketID", m_dwAPSocketID}, {"CodePage", m_dwCodePage}};
  for (const Number& number : numbers) {
    if (!opt::Is(lpszName, number.lpszName)) continue;
    // A null target is skipped and the call still reports success; the other options here treat
    // null the same way.
    if (DWORD* p = va_arg(args, DWORD*)) *p = number.dwValue;
    return 0;
  }
  if (opt::Is(lpszName, "VUserData") || opt::Is(lpszName, "Device") || opt::Is(lpszName, "BuildName")) {
    LPCSTR lpszText = opt::Is(lpszName, "VUserData") ? GetVUserData()
        : opt::Is(lpszName, "Device")                ? GetDevice()
                                                     : GetBuildName();
    // The caller gets a pointer into the record's own string, not a copy. It is good only until
    // that field is written again or the user is deleted.
    if (LPCSTR* pp = va_arg(args, LPCSTR*)) *pp = lpszText;
    return 0;
  }
  if (opt::Is(lpszName, "ClientType")) {
    if (WORD* p = va_arg(args, WORD*)) *p = m_wClientType;
    return 0;
  }
  if (opt::Is(lpszName, "EthernetIp") || opt::Is(lpszName, "InternetIp")) {
    char szText[128];
    clibIPToText(opt::Is(lpszName, "EthernetIp") ? m_ethernetIp : m_internetIp, szText, sizeof szText);
    CopyAddressText(szText, args);
    return 0;
  }
  if (opt::Is(lpszName, "MAC")) {
    char szText[32];
    clibMacToText(m_mac, szText, sizeof szText);
    CopyAddressText(szText, args);
    return 0;
  }
  if (opt::Is(lpszName, "ObjClsName")) {
    if (LPCSTR* pp = va_arg(args, LPCSTR*)) *pp = "CTARpcUserInfo";
    return 0;
  }
  ZedivLogPrintf(3, "CTARpcUserInfo::_get NOT FOUND %s", lpszName);
  return -1;
}

// Builds the record in memory first, so its size is known before the area is touched. When it does
// not fit, neither the area nor *pnLength is written. The user data, flags, both data values and
// code page are not part of it.
bool CTARpcUserInfo::SerializeUserW(const CTARpcUserInfo& user, BYTE* pArea, int nRoom, int* pnLength) {
  platform::Bytes record;
  platform::ByteWriter writer(record);
  WriteWireText(writer, user.m_strDevice);
  writer.bytes(user.m_ethernetIp.b);
  writer.bytes(user.m_mac);
  WriteWireText(writer, user.m_strBuildName);
  writer.u16le(user.m_wClientType);
  writer.u32le(user.m_dwClientVer);
  writer.u16le(user.m_wEntryPoint);
  writer.u8(user.m_bZoneID);
  writer.u32le(user.m_dwUOrgID);
  WriteWireText(writer, user.m_strUOrg);
  WriteWireText(writer, user.m_strUID);
  writer.u32le(user.m_dwRoleID);
  WriteWireText(writer, user.m_strUName);
  writer.u32le(user.m_dwAccessCode);
  writer.bytes(user.m_internetIp.b);
  writer.u32le(user.m_dwServerID);
  writer.u32le(user.m_dwSessionID);
  // This is the last field and SerializeUserR does not read it, so a record read back leaves the
  // reader's m_dwAPSocketID as it was.
  writer.u32le(user.m_dwAPSocketID);
  if (pArea == nullptr || nRoom < 0 || record.size() > static_cast<size_t>(nRoom)) return false;
  std::memcpy(pArea, record.data(), record.size());
  if (pnLength != nullptr) *pnLength = static_cast<int>(record.size());
  return true;
}

bool CTARpcUserInfo::SerializeUserR(platform::ByteReader& reader) {
  // && runs left to right and stops at the first failure, so this order is the wire order and no
  // field after a failed one is touched.
  return ReadText(reader, m_strDevice, kShortText) && ReadBytes(reader, m_ethernetIp.b, sizeof m_ethernetIp.b) &&
      ReadBytes(reader, m_mac, sizeof m_mac) && ReadText(reader, m_strBuildName, kShortText) &&
      ReadNumber(reader, m_wClientType) && ReadNumber(reader, m_dwClientVer) && ReadNumber(reader, m_wEntryPoint) &&
      ReadNumber(reader, m_bZoneID) && ReadNumber(reader, m_dwUOrgID) && ReadText(reader, m_strUOrg, kLongText) &&
      ReadText(reader, m_strUID, kLongText) && ReadNumber(reader, m_dwRoleID) &&
      ReadText(reader, m_strUName, kLongText) && ReadNumber(reader, m_dwAccessCode) &&
      ReadBytes(reader, m_internetIp.b, sizeof m_internetIp.b) && ReadNumber(reader, m_dwServerID) &&
      ReadNumber(reader, m_dwSessionID);
}

}  // namespace qor::zediv
