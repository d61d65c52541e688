// The server's dictionaries as a TC client keeps them: two common ones and one per function
// type, each with the MD5 digest of the bytes it was built from, so the client can tell the
// server which dictionary it already holds.

#include "clib/ClibCodePage.h"
#include "clib/ClibMD5.h"
#include "clib/ClibVerify.h"
#include "docs/CXMLProfileSection.h"
#include "docs/XmlRecords.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcCacheStorage.h"
#include "tcapi/CTcDict.h"

#include <cstring>
#include <string>
#include <vector>

// A dictionary that fails to import stays in place empty, with the digest of the bytes
// given, so the next login asks for it again only if the server's digest differs.
void CTcClient::ReplaceDict(DictSlot& slot, const BYTE* pBytes, DWORD dwLength) {
  // The new dictionary is built and hashed before the lock is taken, so other threads wait for the
  // swap alone and not for the import.
  auto* pDict = new CTcDict();
  // Stays all zero when there are no bytes.
  BYTE abDigest[16] = {};
  if (pBytes != nullptr && dwLength > 0) {
    pDict->GetDict().SetCodePages(static_cast<int>(m_pTcModel->m_nTerminalCodePage),
                                  static_cast<int>(m_nServerDictCodePage));
    pDict->GetDict().ImportFromBuf(pBytes, dwLength, true);
    // Taken over the bytes as received, not over the imported dictionary, so that it can be
    // compared with the server's digest.
    clibMD5Digest(pBytes, static_cast<int>(dwLength), abDigest);
  }
  // Dictionary, digest and length change under one lock, so the digest getters can't see a mix of
  // old and new.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTcDict* pOld = slot.pDict;
  slot.pDict = pDict;
  std::memcpy(slot.abDigest, abDigest, sizeof(abDigest));
  slot.dwLength = pBytes != nullptr ? dwLength : 0;
  // Gives up the slot's reference. A caller that got the old dictionary from GetCommonDict or
  // GetFuncDict keeps it alive by its own.
  if (pOld != nullptr) pOld->Release();
}

// Returns a counted reference that the caller must release, or null for an index other than 0 and
// 1 or a slot not filled yet.
CTcDict* CTcClient::GetCommonDict(int nIndex) {
  if (nIndex < 0 || nIndex > 1) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTcDict* pDict = m_aCommonDicts[nIndex].pDict;
  // The reference is added under the lock; otherwise ReplaceDict could release the dictionary
  // between the read and the AddRef.
  return pDict != nullptr ? pDict->AddRef() : nullptr;
}

CTcDict* CTcClient::GetFuncDict(int nFuncType) {
  if (nFuncType < 0 || nFuncType >= kFuncTypes) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTcDict* pDict = m_aFuncDicts[nFuncType].pDict;
  return pDict != nullptr ? pDict->AddRef() : nullptr;
}

// FALSE leaves the outputs as they were. The length may be left out by passing null. An empty slot
// filled by ReplaceDict reports a zero digest and length 0.
BOOL CTcClient::GetFuncDictDigest(int nFuncType, BYTE abDigest[16], DWORD* pdwLength) {
  if (nFuncType < 0 || nFuncType >= kFuncTypes) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::memcpy(abDigest, m_aFuncDicts[nFuncType].abDigest, 16);
  if (pdwLength != nullptr) *pdwLength = m_aFuncDicts[nFuncType].dwLength;
  return TRUE;
}

BOOL CTcClient::GetCommonDictDigest(int nIndex, BYTE abDigest[16]) {
  if (nIndex < 0 || nIndex > 1) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::memcpy(abDigest, m_aCommonDicts[nIndex].abDigest, 16);
  return TRUE;
}

// ---- cache storages ---------------------------------------------------------------------

namespace {

// The two code page items are kept in entry and branch storages alike, well above the low keys. An
// entry storage uses keys 0 and 1 for the common dictionaries. A branch storage uses 0 and 1 for
// the branch values, 2 to 4 for its texts, 5 for the configuration and 6 to 9 for the function
// dictionaries.
constexpr BYTE kTextPageItem = 224;
constexpr BYTE kDictPageItem = 225;
constexpr BYTE kConfigsItem = 5;
// The function type is added to it: type 2 is kept under key 8.
constexpr BYTE kFirstFuncDictItem = 6;
// Function types 4 and 5 are kept in memory only.
constexpr int kCachedFuncTypes = 4;

// Takes a null storage, so callers can pass on what an open call returned. Null bytes are stored
// with length 0, whatever length was given.
void WriteItem(CTcCacheStorage* pStorage, BYTE cKey, const BYTE* pBytes, DWORD dwLength) {
  if (pStorage != nullptr) pStorage->SetItem(cKey, pBytes, pBytes != nullptr ? dwLength : 0);
}

}  // namespace

// The Qsid is read from the last client, the branch or entry id from this one. The result may be
// null; otherwise the caller must close it through the model.
CTcCacheStorage* CTcClient::OpenEntryStorage() {
  const CTcClient* p = GetLastClient();
  return m_pTcModel->OpenEntryStorage(static_cast<int>(p->m_dwQsid), GetBranchOrEntryId());
}

// Keyed by m_dwLoginBranch, so the login's branch must be known before this is called.
CTcCacheStorage* CTcClient::OpenBranchStorage() {
  return m_pTcModel->OpenBranchStorage(static_cast<int>(GetLastClient()->m_dwQsid), static_cast<int>(m_dwLoginBranch));
}

// Must run before stored bytes are used. The storage must not be null.
void CTcClient::CheckCodePages(CTcCacheStorage* pStorage) {
  const int nNeutral = static_cast<int>(m_pTcModel->m_nNeutralCodePage);
  // The neutral code page stands in for an item that was not stored, so a storage without marks is
  // kept if the server uses that page for both.
  const UINT nText = static_cast<UINT>(pStorage->GetInt(kTextPageItem, nNeutral));
  const UINT nDict = static_cast<UINT>(pStorage->GetInt(kDictPageItem, nNeutral));
  if (nText == m_nServerTextCodePage && nDict == m_nServerDictCodePage) return;
  // Bytes kept under other code pages would be read wrongly: start again under ours.
  pStorage->Clear();
  // Written after the clearing, which would otherwise remove the marks too.
  pStorage->SetInt(kTextPageItem, static_cast<int>(m_nServerTextCodePage));
  pStorage->SetInt(kDictPageItem, static_cast<int>(m_nServerDictCodePage));
}

// The dictionary in memory is replaced first, and the call succeeds even when no storage can be
// opened to keep a copy.
BOOL CTcClient::SetCommonDict(int nIndex, const BYTE* pBytes, DWORD dwLength) {
  if (nIndex < 0 || nIndex > 1) return FALSE;
  ReplaceDict(m_aCommonDicts[nIndex], pBytes, dwLength);
  CTcCacheStorage* pStorage = OpenEntryStorage();
  WriteItem(pStorage, static_cast<BYTE>(nIndex), pBytes, dwLength);
  if (pStorage != nullptr) m_pTcModel->CloseCacheStorage(pStorage);
  return TRUE;
}

BOOL CTcClient::SetFuncDict(int nFuncType, const BYTE* pBytes, DWORD dwLength) {
  if (nFuncType < 0 || nFuncType >= kFuncTypes) {
    clibAssertFailed(__FILE__, __LINE__, "cFuncType < ARRAYSIZE(m_amd5Dicts)");
    return FALSE;
  }
  ReplaceDict(m_aFuncDicts[nFuncType], pBytes, dwLength);
  if (nFuncType < kCachedFuncTypes) {
    CTcCacheStorage* pStorage = OpenBranchStorage();
    WriteItem(pStorage, static_cast<BYTE>(kFirstFuncDictItem + nFuncType), pBytes, dwLength);
    if (pStorage != nullptr) m_pTcModel->CloseCacheStorage(pStorage);
  }
  return TRUE;
}

BOOL CTcClient::LoadCommonDicts() {
  CTcCacheStorage* pStorage = OpenEntryStorage();
  if (pStorage == nullptr) {
    // Without a storage both slots still get an empty dictionary, so GetCommonDict returns an
    // object rather than null.
    for (DictSlot& slot : m_aCommonDicts) ReplaceDict(slot, nullptr, 0);
    return TRUE;
  }
  CheckCodePages(pStorage);
  for (int i = 0; i < 2; ++i) {
    const long nLength = pStorage->GetItemLen(static_cast<BYTE>(i));
    if (nLength > 0) {
      // The pointer belongs to the open storage, so ReplaceDict must finish with it before the
      // storage is closed below.
      ReplaceDict(m_aCommonDicts[i], pStorage->GetItemPtr(static_cast<BYTE>(i)), static_cast<DWORD>(nLength));
    } else {
      ReplaceDict(m_aCommonDicts[i], nullptr, 0);
    }
  }
  m_pTcModel->CloseCacheStorage(pStorage);
  return TRUE;
}

// The server's configuration block is INI text in its text code page; the document shows
// it as the "Configs" section, replaced whole each time.
void CTcClient::WriteConfigsSection(const BYTE* pBytes, DWORD dwLength) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Digest and section change under the same lock, which GetConfigsDigest takes as well.
  clibMD5Digest(pBytes, static_cast<int>(dwLength), m_abConfigsDigest);
  CXMLProfileSection configs(&m_profile, "Configs",
                             CXMLProfileSection::kCreateAlways | XMLINSERT_FIND | XMLINSERT_CLEAR);
  configs.ImportIniText(reinterpret_cast<LPCSTR>(pBytes), static_cast<int>(dwLength),
                        static_cast<int>(m_nServerTextCodePage));
}

// Null bytes leave the "Configs" section and its digest as they are, while the stored item is
// written with length 0.
void CTcClient::SetConfigs(const BYTE* pBytes, DWORD dwLength) {
  if (pBytes != nullptr) WriteConfigsSection(pBytes, dwLength);
  CTcCacheStorage* pStorage = OpenBranchStorage();
  WriteItem(pStorage, kConfigsItem, pBytes, dwLength);
  if (pStorage != nullptr) m_pTcModel->CloseCacheStorage(pStorage);
}

BOOL CTcClient::GetConfigsDigest(BYTE abDigest[16]) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::memcpy(abDigest, m_abConfigsDigest, 16);
  return TRUE;
}

// Must run once for each fresh set of texts: a second run would treat converted text as the
// server's. SetBranchInfo and LoadBranchCache call it right after filling them.
void CTcClient::ConvertBranchTexts() {
  if (m_nServerTextCodePage == m_pTcModel->m_nTerminalCodePage) return;
  for (std::string& text : m_astrBranchTexts) {
    // Four output bytes per input byte and a few spare: a text of 10 bytes gets a buffer of 48.
    std::vector<char> out(text.size() * 4 + 8);
    const int n = clibConvertCodePage(text.data(), static_cast<int>(text.size()), m_nServerTextCodePage, out.data(),
                                      static_cast<int>(out.size()), m_pTcModel->m_nTerminalCodePage);
    // A negative result means failure, and the text then stays in the server's code page.
    if (n >= 0) text.assign(out.data(), static_cast<size_t>(n));
  }
}

void CTcClient::SetBranchInfo(void* pJob, DWORD dwValue1, DWORD dwValue2, LPCSTR lpszText1, LPCSTR lpszText2,
                              LPCSTR lpszText3) {
  m_adwBranchValues[0] = dwValue1;
  m_adwBranchValues[1] = dwValue2;
  // A null first text means that just the two values changed: texts and storage stay as they are,
  // and the event below is still raised.
  if (lpszText1 != nullptr) {
    m_astrBranchTexts[0] = lpszText1;
    m_astrBranchTexts[1] = lpszText2 != nullptr ? lpszText2 : "";
    m_astrBranchTexts[2] = lpszText3 != nullptr ? lpszText3 : "";
    CTcCacheStorage* pStorage = OpenBranchStorage();
    if (pStorage != nullptr) {
      pStorage->SetInt(0, static_cast<int>(dwValue1));
      pStorage->SetInt(1, static_cast<int>(dwValue2));
      for (int i = 0; i < 3; ++i) {
        const std::string& text = m_astrBranchTexts[i];
        // Stored before the conversion, in the server's code page, because LoadBranchCache
        // converts after reading. The NUL is stored too, so an empty text takes one byte.
        pStorage->SetItem(static_cast<BYTE>(2 + i), text.c_str(), static_cast<DWORD>(text.size() + 1));
      }
      m_pTcModel->CloseCacheStorage(pStorage);
    }
    ConvertBranchTexts();
  }
  // The record lives on the stack and its texts point into m_astrBranchTexts, so a receiver that
  // needs them later must copy them. bValues depends on dwValue1 alone.
  struct {
    void* pJob;
    BYTE bValues;
    DWORD dwValue1;
    DWORD dwValue2;
    LPCSTR apszTexts[3];
  } record = {pJob,
              static_cast<BYTE>(dwValue1 != 0),
              dwValue1,
              dwValue2,
              {m_astrBranchTexts[0].c_str(), m_astrBranchTexts[1].c_str(), m_astrBranchTexts[2].c_str()}};
  m_pTcModel->RaiseClientEvent(this, 10, reinterpret_cast<INT_PTR>(&record), 0);
}

BOOL CTcClient::LoadBranchCache() {
  CTcCacheStorage* pStorage = OpenBranchStorage();
  // Without a storage the branch values, texts and function dictionaries stay as they were.
  if (pStorage == nullptr) return TRUE;
  CheckCodePages(pStorage);
  // Item 0 stands for the whole branch record, since SetBranchInfo writes items 0 to 4 together.
  // Without it the values and texts are reset, so nothing of another branch remains.
  if (pStorage->HasItem(0)) {
    m_adwBranchValues[0] = static_cast<DWORD>(pStorage->GetInt(0, 0));
    m_adwBranchValues[1] = static_cast<DWORD>(pStorage->GetInt(1, 0));
    for (int i = 0; i < 3; ++i) {
      const BYTE cKey = static_cast<BYTE>(2 + i);
      const long nLength = pStorage->GetItemLen(cKey);
      const char* p = reinterpret_cast<const char*>(pStorage->GetItemPtr(cKey));
      // The stored text ends in its NUL; a damaged one ends at the item's end all the same.
      m_astrBranchTexts[i] =
          nLength > 0 && p != nullptr ? std::string(p, strnlen(p, static_cast<size_t>(nLength))) : std::string();
    }
    ConvertBranchTexts();
  } else {
    m_adwBranchValues[0] = m_adwBranchValues[1] = 0;
    for (std::string& text : m_astrBranchTexts) text.clear();
  }
  const long nConfigs = pStorage->GetItemLen(kConfigsItem);
  // With no stored configuration the section and its digest are left alone.
  if (nConfigs > 0) WriteConfigsSection(pStorage->GetItemPtr(kConfigsItem), static_cast<DWORD>(nConfigs));
  for (int t = 0; t < kFuncTypes; ++t) {
    const BYTE cKey = static_cast<BYTE>(kFirstFuncDictItem + t);
    // Types 4 and 5 count as length 0, so their slots are emptied here on each load.
    const long nLength = t < kCachedFuncTypes ? pStorage->GetItemLen(cKey) : 0;
    if (nLength > 0) {
      ReplaceDict(m_aFuncDicts[t], pStorage->GetItemPtr(cKey), static_cast<DWORD>(nLength));
    } else {
      ReplaceDict(m_aFuncDicts[t], nullptr, 0);
    }
  }
  m_pTcModel->CloseCacheStorage(pStorage);
  return TRUE;
}

// Opens the login user's storage and closes it at once, without reading or writing an item.
// m_szLoginUid must be set by then.
void CTcClient::TouchUserCache() {
  CTcCacheStorage* pStorage = m_pTcModel->OpenUserStorage(static_cast<int>(GetLastClient()->m_dwQsid),
                                                          static_cast<int>(m_dwLoginBranch), m_szLoginUid);
  if (pStorage != nullptr) m_pTcModel->CloseCacheStorage(pStorage);
}
