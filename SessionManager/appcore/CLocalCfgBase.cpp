/*
 * Holds what the configuration kinds share: moving file bytes to and from a kind's own document,
 * and telling hooks about changes. Loading runs from ReadRawFile through optional deciphering to
 * the virtual ParseLoaded; saving takes the kind's text, pads and enciphers it if needed, and
 * replaces the file. The notifications set m_bChanged, and without that flag a save does nothing
 * and reports success, so a kind must notify for its changes to reach the disk.
 */
#include "appcore/CLocalCfgBase.h"

#include "appcore/CfgValueText.h"
#include "appcore/CoreError.h"
#include "appcore/IEventHook.h"
#include "appcore/LocalCfgKeySettings.h"
#include "appcore/XLog.h"

#include "clib/CAutoLock.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibPath.h"
#include "crypto/CBlowfishContext.h"
#include "docs/CJson.h"
#include "docs/CXMLPro.h"
#include "foundation/FileIO.h"
#include "foundation/Secret.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr LPCSTR kOpenFailed =
    "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe(%s)\xb4\xf2\xbf\xaa\xca\xa7\xb0\xdc";  // 配置文件(%s)打开失败
constexpr size_t kEmptyFileBytes = 128;
// Read and write for the owner only.
constexpr mode_t kFileMode = 0600;

// Works in place on the first nLength bytes, which must be a multiple of the 8-byte Blowfish block
// and no more than the data holds.
bool Blowfish(std::string& data, size_t nLength, bool bEncrypt) {
  const std::string key = LocalCfgKeySettings::Key();
  CBlowfishContext context(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  auto* pBytes = reinterpret_cast<unsigned char*>(data.data());
  const int n = static_cast<int>(nLength);
  return bEncrypt ? context.EncryptBuffer(pBytes, n) : context.DecryptBuffer(pBytes, n);
}

}  // namespace

const int CLocalCfgBase::kCfgSaveFailed = CoreErrorCode(23);

CLocalCfgBase::CLocalCfgBase(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave)
    : m_CFGType(nType), m_bEncrypt(bEncrypt), m_bNoSave(bNoSave) {
  CfgCopyText(lpszPath, m_szPath, sizeof m_szPath);
  clibGetFileTitle(m_szPath, m_szName, sizeof m_szName);
  // The same thread must be able to take this lock twice: SaveCfgFile holds it while SaveCfgText
  // takes it again.
  clibInitCriticalSection(TRUE, &m_csLock);
}

CLocalCfgBase::~CLocalCfgBase() {
  // A raw pointer, so it is released by hand, and before the CJson object goes.
  CJsonVariant::SafeRelease(m_jsonRoot);
  m_pJson.reset();
  m_pCXMLPro.reset();
  DeleteCriticalSection(&m_csLock);
}

int CLocalCfgBase::SetOpt(LPCSTR, ...) { return 0; }
int CLocalCfgBase::GetOpt(LPCSTR, ...) { return 0; }

bool CLocalCfgBase::IsChanged() {
  CAutoLock lock(&m_csLock);
  return m_bChanged;
}

void CLocalCfgBase::AddCfgHook(qor::mobile::ICfgHook* pIHook) {
  CAutoLock lock(&m_csLock);
  MLOG_MUST(pIHook != nullptr, "pIConfigHook!=NULL");
  // A hook added twice is kept once, so it is called once per change and one removal is enough.
  // The list holds plain pointers: a hook must be removed before it is destroyed.
  if (!pIHook || std::find(m_arHook.begin(), m_arHook.end(), pIHook) != m_arHook.end()) return;
  m_arHook.push_back(pIHook);
}

void CLocalCfgBase::RemoveCfgHook(qor::mobile::ICfgHook* pIHook) {
  CAutoLock lock(&m_csLock);
  MLOG_MUST(pIHook != nullptr, "pIConfigHook!=NULL");
  auto it = std::find(m_arHook.begin(), m_arHook.end(), pIHook);
  if (pIHook && it != m_arHook.end()) m_arHook.erase(it);
}

void CLocalCfgBase::RemoveAllCfgHooks() {
  CAutoLock lock(&m_csLock);
  m_arHook.clear();
}

// Takes no lock itself, so the caller must hold it while the hook list is walked.
void CLocalCfgBase::NotifyDelete(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey) {
  for (auto* pIHook : m_arHook) pIHook->OnCfgDelete(pISource, lpszSection, lpszKey);
  m_bChanged = true;
}

void CLocalCfgBase::NotifyChange(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) {
  for (auto* pIHook : m_arHook) pIHook->OnCfgChange(pISource, lpszSection, lpszKey, lpszValue);
  m_bChanged = true;
}

void CLocalCfgBase::NotifyChangeInt(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, int nValue) {
  // Hooks get numbers as text too. The temporary string ends with this statement, so a hook that
  // wants to keep the value must copy it.
  NotifyChange(pISource, lpszSection, lpszKey, CfgIntText(nValue).c_str());
}

void CLocalCfgBase::NotifyChangeFloat(ILocalCfg* pISource, LPCSTR lpszSection, LPCSTR lpszKey, float fValue) {
  NotifyChange(pISource, lpszSection, lpszKey, CfgFloatText(fValue).c_str());
}

void CLocalCfgBase::NotifyReset(ILocalCfg* pISource) {
  for (auto* pIHook : m_arHook) pIHook->OnCfgReset(pISource);
  m_bChanged = true;
}

bool CLocalCfgBase::ReadRawFile(std::string& data) {
  data.clear();
  auto bytes = platform::FileIO::readFile(m_szPath, kMaxFileSize);
  // False means missing, unreadable or over the size limit; an existing empty file gives true with
  // no data.
  if (!bytes) return false;
  data.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return true;
}

int CLocalCfgBase::ReadCfgBuffer(std::string& data) {
  CAutoLock lock(&m_csLock);
  ReadRawFile(data);
  // Only whole blocks are deciphered: of 20 bytes the first 16 are, and the last 4 stay as stored.
  if (m_bEncrypt) Blowfish(data, data.size() / 8 * 8, false);
  return static_cast<int>(data.size());
}

int CLocalCfgBase::ReadCfgFile(LPBYTE lpBuffer, int nSize) {
  std::string data;
  if (!lpBuffer || nSize <= 0 || ReadCfgBuffer(data) == 0) {
    if (data.empty()) MLOG_WARN(0, kOpenFailed, m_szPath);
    return 0;
  }
  // A file longer than the buffer is cut and no terminator is added, so the caller must go by the
  // returned count.
  const size_t nCopy = std::min(data.size(), static_cast<size_t>(nSize));
  memcpy(lpBuffer, data.data(), nCopy);
  // The local copy may hold deciphered text and is cleared before its memory is freed.
  platform::secureWipe(data.data(), data.size());
  return static_cast<int>(nCopy);
}

bool CLocalCfgBase::ParseLoaded(LPCSTR, int) { return true; }

bool CLocalCfgBase::LoadCfgFile(LPSTR lpBuffer, int nSize) {
  CAutoLock lock(&m_csLock);
  std::string data;
  const bool bPresent = ReadRawFile(data) && !data.empty();
  if (!bPresent) data.assign(kEmptyFileBytes, '\0');
  // The zero bytes standing in for an absent file are skipped, as deciphering would turn them into
  // noise.
  if (m_bEncrypt && bPresent) Blowfish(data, data.size() / 8 * 8, false);
  if (lpBuffer && nSize > 0) memcpy(lpBuffer, data.data(), std::min(data.size(), static_cast<size_t>(nSize)));
  // Stops at the first NUL, which drops the padding added by an enciphered save and gives length 0
  // for an absent file.
  const int nText = static_cast<int>(strnlen(data.data(), data.size()));
  const bool bParsed = ParseLoaded(data.data(), nText);
  // An absent file never sets this, so a first save can create it even if the kind rejects empty
  // text.
  m_bUnparsable = bPresent && !bParsed;
  // Cleared after the parse, so changes announced while loading do not count as unsaved.
  m_bChanged = false;
  return bParsed;
}

bool CLocalCfgBase::SaveCfgFile(LPCSTR lpszText) {
  CAutoLock lock(&m_csLock);
  if (m_bNoSave || !m_bChanged) return true;
  return SaveCfgText(lpszText && *lpszText ? std::string(lpszText) : std::string(GetCfgString().GetString()));
}

bool CLocalCfgBase::SaveCfgText(std::string data) {
  CAutoLock lock(&m_csLock);
  // Tested here as well because kinds can call this method directly.
  if (m_bNoSave || !m_bChanged) return true;
  if (m_bUnparsable) {
    MLOG_WARN(-1, "config %s did not parse when loaded; it is not overwritten", m_szPath);
    return false;
  }
  if (m_bEncrypt) {
    // Rounds up to whole blocks with 3 to 10 zero bytes added: 5 bytes become 8, 6 become 16 and 8
    // become 16. At least one NUL thus always follows the text, which loading needs to find its
    // end.
    const size_t nPadded = (data.size() + 10) / 8 * 8;
    data.resize(nPadded, '\0');
    Blowfish(data, nPadded, true);
  }
  if (!clibReplaceFile(m_szPath, data.data(), data.size(), kFileMode)) {
    MLOG_WARN(0, kOpenFailed, m_szPath);
    return false;
  }
  m_bChanged = false;
  return true;
}
