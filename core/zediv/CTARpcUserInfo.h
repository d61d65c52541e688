#pragma once
// One virtual user of an RPC relay: the end user an RPC client calls on behalf of, known to
// the back end by its id. Made and counted by the user table (CTARpcUserTable); it lives by
// its reference count alone, so IObject::Release does nothing.
//
// The record has no lock: its fields are written at creation, through _set and by server
// pushes, and read by the calls of its user.
//
// Options follow IObject's contract with these types: texts written are LPCSTR (cut to the
// field, null changes nothing for "VUserData" and empties the other texts); numbers written
// are int. Texts read ("VUserData", "Device", "BuildName") give an LPCSTR* into the record;
// numbers read give DWORD*, "ClientType" WORD*; "EthernetIp", "InternetIp" and "MAC" take
// (LPSTR buffer, int* length in/out) and copy without a terminating zero; "ObjClsName"
// gives LPCSTR*.

#include "clib/ClibAddress.h"
#include "clib/ClibTypes.h"
#include "foundation/Bytes.h"
#include "zediv/IObject.h"

#include <atomic>
#include <string>

namespace qor::zediv {

class CTARpcUserTable;

class CTARpcUserInfo : public qor::IObject {
 public:
  static constexpr size_t kShortText = 15;
  static constexpr size_t kLongText = 127;
  static constexpr int kRecordFields = 18;

  CTARpcUserInfo();
  ~CTARpcUserInfo() override;
  CTARpcUserInfo(const CTARpcUserInfo&) = delete;
  CTARpcUserInfo& operator=(const CTARpcUserInfo&) = delete;

  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override {}

  // Reference counting; both log the count before the change. The user is deleted when the
  // count reaches zero.
  void AddRef();
  void DelRef(LPCSTR lpszOperation);
  DWORD GetRefCount() const { return m_nRefCount.load(); }

  void SetTable(CTARpcUserTable* pTable) { m_pTable = pTable; }
  CTARpcUserTable* GetTable() const { return m_pTable; }

  // Set at creation.
  void SetVUserData(LPCSTR lpszText);
  void SetDevice(LPCSTR lpszText) { m_strDevice = Cut(lpszText, kShortText); }
  void SetBuildName(LPCSTR lpszText) { m_strBuildName = Cut(lpszText, kShortText); }
  void SetEthernetIp(const CLIB_IP& ip) { m_ethernetIp = ip; }
  void SetInternetIp(const CLIB_IP& ip) { m_internetIp = ip; }
  void SetMAC(const BYTE mac[6]);
  void SetClientType(WORD wType) { m_wClientType = wType; }
  void SetClientVer(DWORD dwVersion) { m_dwClientVer = dwVersion; }
  void SetServerID(DWORD dwId) { m_dwServerID = dwId; }
  // The table's id: VUserID, SessionID and APSocketID.
  void SetAssignedId(DWORD dwId);

  DWORD GetVUserID() const { return m_dwVUserID; }
  DWORD GetServerID() const { return m_dwServerID; }
  DWORD GetSessionID() const { return m_dwSessionID; }
  DWORD GetAPSocketID() const { return m_dwAPSocketID; }
  LPCSTR GetVUserData() const { return m_strVUserData.c_str(); }
  LPCSTR GetDevice() const { return m_strDevice.c_str(); }
  LPCSTR GetBuildName() const { return m_strBuildName.c_str(); }
  WORD GetClientType() const { return m_wClientType; }
  DWORD GetClientVer() const { return m_dwClientVer; }
  const CLIB_IP& GetEthernetIp() const { return m_ethernetIp; }
  const CLIB_IP& GetInternetIp() const { return m_internetIp; }
  const BYTE* GetMAC() const { return m_mac; }
  BYTE GetZoneID() const { return m_bZoneID; }
  WORD GetEntryPoint() const { return m_wEntryPoint; }
  DWORD GetUOrgID() const { return m_dwUOrgID; }
  DWORD GetRoleID() const { return m_dwRoleID; }
  LPCSTR GetUOrg() const { return m_strUOrg.c_str(); }
  LPCSTR GetUID() const { return m_strUID.c_str(); }
  LPCSTR GetUName() const { return m_strUName.c_str(); }
  DWORD GetAccessCode() const { return m_dwAccessCode; }
  DWORD GetFlags() const { return m_dwFlags; }
  DWORD GetData1() const { return m_dwData1; }
  DWORD GetData2() const { return m_dwData2; }
  DWORD GetCodePage() const { return m_dwCodePage; }

  // Session management from the server: Flags = set | (keep & Flags), and both data values.
  void SSManager(DWORD dwSet, DWORD dwKeep, DWORD dwData1, DWORD dwData2);

  // The wire record (18 fields) from the start of the area; false, nothing promised about the
  // area, when it does not fit.
  static bool SerializeUserW(const CTARpcUserInfo& user, BYTE* pArea, int nRoom, int* pnLength);
  // Reads the first 17 fields from the reader's position; fields read before a short or
  // malformed record stay changed. True when all 17 were read.
  bool SerializeUserR(platform::ByteReader& reader);

 private:
  static std::string Cut(LPCSTR lpszText, size_t nMax);
  // A text option written: null or empty empties the field.
  static void SetCutText(std::string& field, va_list args);
  static void CopyAddressText(LPCSTR lpszText, va_list args);

  std::atomic<DWORD> m_nRefCount{1};
  CTARpcUserTable* m_pTable = nullptr;
  DWORD m_dwServerID = 0;
  DWORD m_dwSessionID = 0;
  DWORD m_dwAPSocketID = 0;
  std::string m_strDevice;
  std::string m_strBuildName;
  WORD m_wClientType = 0;
  DWORD m_dwClientVer = 0;
  CLIB_IP m_internetIp{};
  CLIB_IP m_ethernetIp{};
  BYTE m_mac[6] = {};
  BYTE m_bZoneID = 0;
  WORD m_wEntryPoint = 0;
  DWORD m_dwUOrgID = 0;
  DWORD m_dwRoleID = 0;
  std::string m_strUOrg;
  std::string m_strUID;
  std::string m_strUName;
  DWORD m_dwAccessCode = 0;
  std::string m_strVUserData;
  DWORD m_dwFlags = 0;
  DWORD m_dwData1 = 0;
  DWORD m_dwData2 = 0;
  DWORD m_dwVUserID = 0;
  DWORD m_dwCodePage = 936;
};

}  // namespace qor::zediv
