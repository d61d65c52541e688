/*
 * Keeps key pairs, root certificates and external data for the Skep layer. A key request is
 * answered from a memory slot, which is filled on first use from the registry or, failing that,
 * with a new pair that is written back. External data go through the same registry but are
 * enciphered with a text that depends on their length. Root certificates live only in a vector,
 * searched by name when a signature is checked.
 */
#include "net/CSkepKeyStore.h"

#include "clib/CRegistry.h"
#include "clib/TClibArray.h"
#include "crypto/CBlowfishContext.h"
#include "crypto/TPKI.h"
#include "foundation/Bytes.h"
#include "net/NetFileUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <strings.h>

namespace {

// Byte positions inside a slot, where byte 0 is 1 once the slot is filled. The public part ends
// where the private one begins, 24 + 1024 = 1048, and 1048 + 3072 = 4120 is kSlotSize. Moving one
// makes stored slots unreadable.
constexpr int kOffType = 4;
constexpr int kOffSize = 8;
constexpr int kOffTime = 16;
constexpr int kOffPublic = 24;
constexpr int kOffPrivate = 1048;

CBlowfishContext KeyedBlowfish(const std::string& text) {
  return CBlowfishContext(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// Writes the lowest byte first whatever the machine's byte order: 0x0102 in 4 bytes gives 02 01 00
// 00.
void PutLe(BYTE* p, UINT64 v, int nBytes) {
  for (int i = 0; i < nBytes; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

// Tells a properly deciphered slot from damaged data or data made with another key text: the cheap
// header fields are compared first, and the pair itself is checked only if they match.
bool CSkepKeyStore::SlotHolds(const Slot& slot, DWORD dwType, BYTE cSizeCode) const {
  platform::ByteReader reader(std::span<const uint8_t>(slot.data(), slot.size()));
  return slot[0] == 1 && reader.at<int32_t>(kOffType) == static_cast<int32_t>(dwType) && slot[kOffSize] == cSizeCode &&
      TPKI::CheckKeyPair(dwType, slot.data() + kOffPublic, slot.data() + kOffPrivate);
}

BOOL CSkepKeyStore::LoadPkiKeys(DWORD dwType, BYTE cSizeCode, BYTE* pPublic, BYTE* pPrivate) {
  if (dwType >= kTypes || cSizeCode >= kSizeCodes || pPublic == nullptr || pPrivate == nullptr) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Type 2 with size code 3 gives slot 2 + 5 * 3 = 17; the range check above keeps the index at 24
  // or below.
  Slot& slot = m_slots[dwType + kTypes * cSizeCode].get();
  // A filled slot is used as it stands, so the registry is read only on the first request for it.
  if (slot[0] != 1) {
    CRegistry registry;
    registry.SetRegistryKey(m_strLocalKeyPath.c_str());
    char szEntry[32];
    std::snprintf(szEntry, sizeof(szEntry), "SKEY-%d-%d", static_cast<int>(dwType), static_cast<int>(cSizeCode));
    const CBlowfishContext blowfish = KeyedBlowfish(m_strSlotKeyText);
    const bool bRead = registry.GetProfileBinary("PKI", szEntry, slot.data(), kSlotSize, nullptr) &&
        blowfish.DecryptBuffer(slot.data(), kSlotSize);
    if (!bRead || !SlotHolds(slot, dwType, cSizeCode)) {
      // A failed read may leave partial or wrongly deciphered bytes behind, so the slot is emptied
      // before the new header and pair go in.
      slot.fill(0);
      slot[0] = 1;
      PutLe(slot.data() + kOffType, dwType, 4);
      slot[kOffSize] = cSizeCode;
      PutLe(slot.data() + kOffTime, static_cast<UINT64>(std::time(nullptr)), 8);
      TPKI::GenerateKeyPair(slot.data() + kOffPublic, slot.data() + kOffPrivate, dwType, cSizeCode, 0, 0);
      // A copy is enciphered, because the slot must stay plain for the copies below and for later
      // requests.
      platform::Secret<Slot> sealed(slot);
      blowfish.EncryptBuffer(sealed.get().data(), kSlotSize);
      registry.WriteProfileBinary("PKI", szEntry, sealed.get().data(), kSlotSize);
    }
  }
  std::memcpy(pPublic, slot.data() + kOffPublic, kPublicSize);
  std::memcpy(pPrivate, slot.data() + kOffPrivate, kPrivateSize);
  return TRUE;
}

int CSkepKeyStore::AppendRootCertFromDir(LPCSTR lpszDir) {
  std::error_code error;
  int nAdded = 0;
  // The error argument makes a folder that cannot be opened yield no entries, and so a count of 0,
  // where an exception would otherwise be thrown.
  for (const auto& entry : std::filesystem::directory_iterator(lpszDir != nullptr ? lpszDir : "", error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pfx") != 0) continue;
    if (AppendRootCertFromFile(entry.path().string().c_str())) ++nAdded;
  }
  return nAdded;
}

BOOL CSkepKeyStore::AppendRootCertFromFile(LPCSTR lpszPath) {
  if (lpszPath == nullptr) return FALSE;
  std::string name = std::filesystem::path(lpszPath).filename().string();
  // The certificate's name ends at the first dot: "root.v2.pfx" is stored as "root", and ".pfx"
  // leaves nothing and is refused.
  name = name.substr(0, name.find('.'));
  if (name.empty()) return FALSE;
  int nSize = 0;
  BYTE* pData = LoadFile(lpszPath, &nSize);
  const bool bOk = pData != nullptr && nSize >= 1 && nSize <= kPublicSize;
  if (bOk) {
    // AppendRootCert reads a full 1024 bytes, so a shorter file is padded with zeros here.
    std::array<BYTE, kPublicSize> abKey{};
    std::memcpy(abKey.data(), pData, static_cast<std::size_t>(nSize));
    AppendRootCert(name.c_str(), 0, 7, abKey.data());
  }
  FreeFileBuffer(pData);
  return bOk;
}

// Names are cut to 63 characters. Adding may move the vector's storage, which invalidates pointers
// FindRootCert returned before.
void CSkepKeyStore::AppendRootCert(LPCSTR lpszName, DWORD dwPKIType, BYTE cHashId, const BYTE* pKey) {
  RootCert cert{};
  std::snprintf(cert.szName, sizeof(cert.szName), "%s", lpszName != nullptr ? lpszName : "");
  cert.dwPKIType = dwPKIType;
  cert.cHashId = cHashId;
  if (pKey != nullptr) std::memcpy(cert.abKey.data(), pKey, kPublicSize);
  m_roots.push_back(cert);
}

// Ignores case, and the certificate added first wins among equal names.
const CSkepKeyStore::RootCert* CSkepKeyStore::FindRootCert(LPCSTR lpszName) const {
  if (lpszName == nullptr) return nullptr;
  auto it = std::find_if(m_roots.begin(), m_roots.end(),
                         [lpszName](const RootCert& c) { return strcasecmp(c.szName, lpszName) == 0; });
  return it != m_roots.end() ? &*it : nullptr;
}

BOOL CSkepKeyStore::VerifyServerSign(LPCSTR lpszName, const BYTE* pData, int nLength, const BYTE* pSign,
                                     int nSignLength) const {
  const RootCert* pCert = FindRootCert(lpszName);
  if (pCert == nullptr) return m_bAllowUnsigned && nSignLength == 0;
  if (pData == nullptr || nLength < 0 || pSign == nullptr || nSignLength <= 0) return FALSE;
  return TPKI::PublicVerify(pData, nLength, pSign, nSignLength, pCert->dwPKIType, pCert->abKey.data(), pCert->cHashId,
                            true);
}

// Puts the length in place of the first "%d", for example "20" for 20 bytes; a template without it
// is used unchanged.
std::string CSkepKeyStore::ExternalKey(std::size_t nLength) const {
  std::string key = m_strExternalKeyTemplate;
  const std::size_t nAt = key.find("%d");
  if (nAt != std::string::npos) key.replace(nAt, 2, std::to_string(nLength));
  return key;
}

BOOL CSkepKeyStore::StoreExternalData(LPCSTR lpszEntry, const std::vector<BYTE>& data) {
  if (lpszEntry == nullptr || data.empty()) return FALSE;
  platform::Secret<std::vector<BYTE>> sealed(data.data(), data.size());
  const CBlowfishContext blowfish = KeyedBlowfish(ExternalKey(data.size()));
  // Only whole 8-byte blocks are passed to the cipher, so 20 bytes give 20 / 8 * 8 = 16.
  // LoadExternalData must round the same way.
  blowfish.EncryptBuffer(sealed.data(), static_cast<int>(data.size() / 8 * 8));
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  CRegistry registry;
  registry.SetRegistryKey(m_strLocalKeyPath.c_str());
  return registry.WriteProfileBinary("External", lpszEntry, sealed.data(), static_cast<UINT>(data.size()));
}

BOOL CSkepKeyStore::LoadExternalData(LPCSTR lpszEntry, std::vector<BYTE>* pData) {
  if (pData == nullptr) return FALSE;
  pData->clear();
  if (lpszEntry == nullptr) return FALSE;
  TClibArray<BYTE> stored;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CRegistry registry;
    registry.SetRegistryKey(m_strLocalKeyPath.c_str());
    if (!registry.GetProfileBinary("External", lpszEntry, stored)) return FALSE;
  }
  pData->assign(stored.GetData(), stored.GetData() + stored.GetSize());
  // The stored size is the original size, so it yields the same key text the data were stored
  // with.
  const CBlowfishContext blowfish = KeyedBlowfish(ExternalKey(pData->size()));
  blowfish.DecryptBuffer(pData->data(), static_cast<int>(pData->size() / 8 * 8));
  return TRUE;
}
