#include "docs/CMLangMngr.h"

#include "clib/CProfileAccess.h"
#include "clib/ClibCompat.h"
#include "clib/ClibCopyCut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

using clib::detail::CopyCut;

namespace {

constexpr int kMinBuffer = 2048;
constexpr UINT kCacheSlots = 256;

std::recursive_mutex& LookupLock() {
  static std::recursive_mutex* s_pLock = new std::recursive_mutex();
  return *s_pLock;
}

CMLangMngr* g_pCurrent = nullptr;

// Copies at most size - 1 characters and terminates; null or "" gives "".
CMLangMngr* Target(CMLangMngr* pMngr) { return pMngr ? pMngr : g_pCurrent; }

}  // namespace

CMLangMngr::CMLangMngr() = default;
CMLangMngr::~CMLangMngr() = default;

void CMLangMngr::Init(HMODULE hModule, LPCSTR lpszName, int nBufferSize) {
  m_pCache.reset();
  m_hModule = m_hCurrentModule = hModule;
  CopyCut(lpszName, m_szName, sizeof(m_szName));
  m_szFile[0] = '\0';
  m_hLoadedLibrary = nullptr;
  m_pCache = std::make_unique<TClibMap<WORD, LPVOID>>(2);
  m_pCache->InitHashTable(kCacheSlots, TRUE);
  m_pBuffer.reset(new char[static_cast<size_t>(std::max(nBufferSize, kMinBuffer))]());
  m_nBufferSize = nBufferSize;
  m_nUsed = 0;
}

void CMLangMngr::ClearCache() {
  if (m_pCache) m_pCache->RemoveAll();
  if (m_pBuffer) std::memset(m_pBuffer.get(), 0, static_cast<size_t>(std::max(m_nBufferSize, kMinBuffer)));
  m_nUsed = 0;
}

void CMLangMngr::ResetModule(HMODULE hModule) {
  m_hCurrentModule = hModule ? hModule : m_hModule;
  ClearCache();
  if (m_hLoadedLibrary && m_hLoadedLibrary != m_hCurrentModule) {
    m_szFile[0] = '\0';
    FreeLibrary(m_hLoadedLibrary);
    m_hLoadedLibrary = nullptr;
  }
}

void CMLangMngr::SetFile(LPCSTR lpszPath) {
  CopyCut(lpszPath, m_szFile, sizeof(m_szFile));
  ClearCache();
}

LPCSTR CMLangMngr::ResourceFile(char (&szPath)[MAX_PATH]) const {
  if (m_szFile[0]) return m_szFile;
  DWORD n = GetModuleFileName(nullptr, szPath, sizeof(szPath));
  if (n >= sizeof(szPath)) n = 0;
  szPath[n] = '\0';
  size_t nRoom = sizeof(szPath) - 1 - n;
  std::strncat(szPath, ".res", nRoom);
  return szPath;
}

LPCSTR CMLangMngr::LoadString(WORD wId) {
  std::lock_guard<std::recursive_mutex> guard(LookupLock());
  if (!m_pCache || !m_pBuffer) return "";
  LPVOID pCached = nullptr;
  if (m_pCache->Lookup(wId, pCached)) return static_cast<LPCSTR>(pCached);
  if (m_nBufferSize - m_nUsed < 2) return "";
  char szPath[MAX_PATH];
  char szKey[8];
  std::snprintf(szKey, sizeof(szKey), "%u", static_cast<unsigned>(wId));
  LPSTR lpText = m_pBuffer.get() + m_nUsed;
  GetPrivateProfileString(m_szName, szKey, "", lpText, static_cast<DWORD>(m_nBufferSize - m_nUsed),
                          ResourceFile(szPath));
  m_pCache->SetAt(wId, lpText);
  m_nUsed += static_cast<int>(std::strlen(lpText)) + 2;
  return lpText;
}

LPSTR CMLangMngr::LoadStringTo(WORD wId, LPSTR lpBuffer, int nSize) {
  if (!lpBuffer || nSize <= 0) return lpBuffer;
  std::memset(lpBuffer, 0, static_cast<size_t>(nSize));
  char szPath[MAX_PATH];
  char szKey[8];
  std::snprintf(szKey, sizeof(szKey), "%u", static_cast<unsigned>(wId));
  GetPrivateProfileString(m_szName, szKey, "", lpBuffer, static_cast<DWORD>(nSize), ResourceFile(szPath));
  return lpBuffer;
}

// ---- The current manager ---------------------------------------------------------------------

void CMLangMngr::Switch(CMLangMngr* pOld, CMLangMngr* pNew, HMODULE hModule, LPCSTR lpszName, int nBufferSize) {
  if (!lpszName || !*lpszName) lpszName = "noname";
  if (pOld) {
    pOld->m_szFile[0] = '\0';
    pOld->ClearCache();
  }
  if (pNew) pNew->Init(hModule, lpszName, nBufferSize);
}

void CMLangMngr::SetCurrent(CMLangMngr* pMngr, HMODULE hModule, LPCSTR lpszName, int nBufferSize) {
  Switch(g_pCurrent, pMngr, hModule, lpszName, nBufferSize);
  g_pCurrent = pMngr;
}

CMLangMngr* CMLangMngr::GetCurrent() { return g_pCurrent; }

void CMLangMngr::SetModule(CMLangMngr* pMngr, HMODULE hModule) {
  if (CMLangMngr* p = Target(pMngr)) p->ResetModule(hModule);
}

void CMLangMngr::SetResourceFile(CMLangMngr* pMngr, LPCSTR lpszPath) {
  if (CMLangMngr* p = Target(pMngr)) p->SetFile(lpszPath);
}

HMODULE CMLangMngr::GetCurrentModule(CMLangMngr* pMngr) {
  CMLangMngr* p = Target(pMngr);
  return p ? p->GetModule() : nullptr;
}

LPCSTR CMLangMngr::GetString(CMLangMngr* pMngr, WORD wId) {
  CMLangMngr* p = Target(pMngr);
  return p ? p->LoadString(wId) : "";
}

LPSTR CMLangMngr::GetStringTo(CMLangMngr* pMngr, WORD wId, LPSTR lpBuffer, int nSize) {
  if (lpBuffer && nSize > 0) std::memset(lpBuffer, 0, static_cast<size_t>(nSize));
  CMLangMngr* p = Target(pMngr);
  return p ? p->LoadStringTo(wId, lpBuffer, nSize) : lpBuffer;
}

// ---- Languages ---------------------------------------------------------------------------------

LPSTR CMLangMngr::GetLangName(int nLangId, LPSTR lpBuffer, int nSize) {
  if (!lpBuffer || nSize <= 0) return lpBuffer;
  char szText[16];
  if (nLangId == 2052)
    CopyCut("chs", szText, sizeof(szText));
  else if (nLangId == 1028)
    CopyCut("cht", szText, sizeof(szText));
  else if (nLangId == 1033)
    CopyCut("enu", szText, sizeof(szText));
  else
    std::snprintf(szText, sizeof(szText), "%d", nLangId & 0xFFFF);
  CopyCut(szText, lpBuffer, nSize);
  return lpBuffer;
}

int CMLangMngr::GetCodePage(int nLangId) {
  int nPrimary = nLangId & 0x3FF;
  if (nPrimary == 9) return 1252;
  if (nPrimary == 4 && nLangId != 2052) return 950;
  return 936;
}

int CMLangMngr::NormalizeLangId(int nLangId) {
  int nPrimary = nLangId & 0x3FF;
  if (nPrimary == 9) return 1033;
  if (nPrimary == 4 && nLangId != 2052) return 1028;
  return 2052;
}
