// The server's dictionaries as a TC client keeps them: two common ones and one per function
// type, each with the MD5 digest of the bytes it was built from, so the client can tell the
// server which dictionary it already holds.

#include "clib/ClibMD5.h"
#include "clib/ClibVerify.h"
#include "tcapi/CTcCliModel.h"
#include "tcapi/CTcClient.h"
#include "tcapi/CTcDict.h"

#include <cstring>

// A dictionary that fails to import stays in place empty, with the digest of the bytes
// given, so the next login asks for it again only if the server's digest differs.
void CTcClient::ReplaceDict(DictSlot& slot, const BYTE* pBytes, DWORD dwLength) {
  auto* pDict = new CTcDict();
  BYTE abDigest[16] = {};
  if (pBytes != nullptr && dwLength > 0) {
    pDict->GetDict().SetCodePages(static_cast<int>(m_pTcModel->m_nTerminalCodePage),
                                  static_cast<int>(m_nServerDictCodePage));
    pDict->GetDict().ImportFromBuf(pBytes, dwLength, true);
    clibMD5Digest(pBytes, static_cast<int>(dwLength), abDigest);
  }
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTcDict* pOld = slot.pDict;
  slot.pDict = pDict;
  std::memcpy(slot.abDigest, abDigest, sizeof(abDigest));
  slot.dwLength = pBytes != nullptr ? dwLength : 0;
  if (pOld != nullptr) pOld->Release();
}

BOOL CTcClient::SetCommonDict(int nIndex, const BYTE* pBytes, DWORD dwLength) {
  if (nIndex < 0 || nIndex > 1) return FALSE;
  ReplaceDict(m_aCommonDicts[nIndex], pBytes, dwLength);
  return TRUE;
}

BOOL CTcClient::SetFuncDict(int nFuncType, const BYTE* pBytes, DWORD dwLength) {
  if (nFuncType < 0 || nFuncType >= kFuncTypes) {
    clibAssertFailed(__FILE__, __LINE__, "cFuncType < ARRAYSIZE(m_amd5Dicts)");
    return FALSE;
  }
  ReplaceDict(m_aFuncDicts[nFuncType], pBytes, dwLength);
  return TRUE;
}

CTcDict* CTcClient::GetCommonDict(int nIndex) {
  if (nIndex < 0 || nIndex > 1) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTcDict* pDict = m_aCommonDicts[nIndex].pDict;
  return pDict != nullptr ? pDict->AddRef() : nullptr;
}

CTcDict* CTcClient::GetFuncDict(int nFuncType) {
  if (nFuncType < 0 || nFuncType >= kFuncTypes) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CTcDict* pDict = m_aFuncDicts[nFuncType].pDict;
  return pDict != nullptr ? pDict->AddRef() : nullptr;
}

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
