#pragma once
// The terminal and user a client presents to servers: device and build names, client type
// and version, entry point, the flags that steer encryption and key exchange, OEM name, login
// name and the login password, which is kept enciphered in memory under a random key of this
// identity. Shared by the clients cloned from one client (reference counted); no lock: it is
// written through client options before connecting and read by jobs afterwards.

#include "clib/ClibTypes.h"
#include "zediv/CRTObject.h"
#include "zediv/SafeMemoryString.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace qor::zediv {

class CDUZodava;

class CTAIdentity : public CRTObject {
 public:
  static const CRTClass classRT;
  static constexpr size_t kShortText = 15;
  static constexpr size_t kLongText = 63;

  CTAIdentity();
  ~CTAIdentity() override;
  CTAIdentity(const CTAIdentity&) = delete;
  CTAIdentity& operator=(const CTAIdentity&) = delete;

  const CRTClass* GetRTClass() const override { return &classRT; }
  LPCSTR GetClassName() const { return GetRTClass()->lpszClassName; }
  CDUZodava* GetEngine() const { return m_pEngine; }
  void SetEngine(CDUZodava* pEngine) { m_pEngine = pEngine; }

  LONG AddRef() { return m_nRefCount.fetch_add(1) + 1; }
  // The count after; the caller frees the identity at zero.
  LONG DelRef() { return m_nRefCount.fetch_sub(1) - 1; }

  void SetDevice(LPCSTR lpszText) { m_strDevice = Cut(lpszText, kShortText); }
  void SetBuildName(LPCSTR lpszText) { m_strBuildName = Cut(lpszText, kShortText); }
  void SetClientType(WORD wType) { m_wClientType = wType; }
  void SetClientVer(DWORD dwVersion) { m_dwClientVer = dwVersion; }
  void SetEntryPointID(WORD wId) { m_wEntryPointID = wId; }
  void SetPersistentFlag(BYTE bFlag) { m_bPersistentFlag = bFlag; }
  void SetEncryptLv(BYTE bLevel) { m_bEncryptLv = bLevel; }
  void SetWeakAlgoRirm(bool bWeak) { m_bWeakAlgoRirm = bWeak; }
  void SetIdealPKIType(BYTE bType) { m_bIdealPKIType = bType; }
  void SetOEMName(LPCSTR lpszText) { m_strOEMName = Cut(lpszText, kLongText); }
  void SetLoginID(LPCSTR lpszText) { m_strLoginID = Cut(lpszText, kLongText); }
  void SetIdentityText(LPCSTR lpszText) { m_strIdentityText = Cut(lpszText, kLongText); }
  void SetLoginPass(LPCSTR lpszText) { m_loginPass.SetData(lpszText); }

  LPCSTR GetDevice() const { return m_strDevice.c_str(); }
  LPCSTR GetBuildName() const { return m_strBuildName.c_str(); }
  WORD GetClientType() const { return m_wClientType; }
  DWORD GetClientVer() const { return m_dwClientVer; }
  WORD GetEntryPointID() const { return m_wEntryPointID; }
  BYTE GetPersistentFlag() const { return m_bPersistentFlag; }
  BYTE GetEncryptLv() const { return m_bEncryptLv; }
  bool GetWeakAlgoRirm() const { return m_bWeakAlgoRirm; }
  BYTE GetIdealPKIType() const { return m_bIdealPKIType; }
  LPCSTR GetOEMName() const { return m_strOEMName.c_str(); }
  LPCSTR GetLoginID() const { return m_strLoginID.c_str(); }
  LPCSTR GetIdentityText() const { return m_strIdentityText.c_str(); }
  // The password and its length when the buffer holds the stored length and its terminator;
  // otherwise buffer and length stay as they were.
  void GetLoginPass(LPSTR lpBuffer, int* pnLength) { m_loginPass.GetData(lpBuffer, pnLength); }

  // A client option that writes the identity; false for a name that is not one.
  bool ApplyClientOption(LPCSTR lpszName, va_list args);

 private:
  static std::string Cut(LPCSTR lpszText, size_t nMax);
  static std::string RandomKey();

  CDUZodava* m_pEngine = nullptr;
  std::atomic<LONG> m_nRefCount{1};
  std::string m_strDevice;
  std::string m_strBuildName;
  WORD m_wClientType = 0;
  DWORD m_dwClientVer = 0;
  WORD m_wEntryPointID = 0;
  BYTE m_bPersistentFlag = 1;
  BYTE m_bEncryptLv = 2;
  bool m_bWeakAlgoRirm = true;
  BYTE m_bIdealPKIType = 0;
  std::string m_strOEMName;
  std::string m_strLoginID;
  SafeMemoryString m_loginPass;
  std::string m_strIdentityText;
};

// The identity of the MC (INET) client; it adds nothing to the base.
class CTAIdentityMC : public CTAIdentity {
 public:
  static const CRTClass classRT;
  CTAIdentityMC();
  ~CTAIdentityMC() override;
  const CRTClass* GetRTClass() const override { return &classRT; }
};

}  // namespace qor::zediv
