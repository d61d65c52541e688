/*
 * Serves resource files to callers by name, first through the protected-file reader and then as
 * plain files from disk. The constructor configures the reader once from the system settings;
 * GetFile then checks the name, turns it into a full path below home and tries both sources in
 * that order. Both sources get the path made by FullPath, so the check on names covers both. An
 * empty path stands for refusal throughout.
 */
#include "services/CFileSecurityMagSvc.h"

#include "appcore/ILocalCfg.h"
#include "appcore/XLog.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

using qor::mobile::IAppCore;
using qor::mobile::IMBClient;

namespace {

constexpr LPCSTR kLoadLog = "\xbc\xd3\xd4\xd8zip\xce\xc4\xbc\xfe(%s)";  // 加载zip文件(%s)
constexpr WORD kSecurityListRoom = 512;
constexpr WORD kKeyNameRoom = 260;

std::string SystemCfgText(qor::mobile::ILocalCfg* pISystem, LPCSTR lpszKey, WORD nRoom) {
  std::vector<char> text(nRoom, '\0');
  if (pISystem) pISystem->GetString("Public", lpszKey, text.data(), nRoom, -1, false);
  // The last byte is forced to NUL, so at most nRoom - 1 characters survive, 511 for the two
  // lists. Without a system configuration the result is empty.
  text.back() = '\0';
  return text.data();
}

}  // namespace

const qor::mobile::DataServiceClassInfo CFileSecurityMagSvc::kInfo = {
    "CFileSecurityMagSvc", "FileSecurityMagSvc", sizeof(CFileSecurityMagSvc), 1, &CFileSecurityMagSvc::CreateInstance};

CFileSecurityMagSvc::CFileSecurityMagSvc(IAppCore* pICore)
    : CDataServiceBase(nullptr, pICore, "FileSecurityMagSvc", 0) {
  m_strHomePath = pICore && pICore->GetHomePath() ? pICore->GetHomePath() : "";
  qor::mobile::ILocalCfg* pISystem = pICore ? pICore->GetSystemCfg() : nullptr;
  MLOG_MUST(pISystem != nullptr, "pSystemCfg != NULL");
  const std::string securityList = SystemCfgText(pISystem, "FileSecurityList", kSecurityListRoom);
  const std::string packageList = SystemCfgText(pISystem, "ZipPackageList", kSecurityListRoom);
  const std::string keyName = SystemCfgText(pISystem, "PkgSignPubKeyName", kKeyNameRoom);
  std::vector<BYTE> key;
  if (!keyName.empty()) LoadFileToBuffer(key, (m_strHomePath + keyName).c_str());
  // The key is handed on as a C string, so it needs a closing NUL. It also makes data() valid and
  // the text empty when no key was loaded.
  key.push_back(0);
  m_FileSecurityMag.Init(m_strHomePath.c_str(), securityList.c_str(), packageList.c_str(),
                         reinterpret_cast<LPCSTR>(key.data()), nullptr);
}

qor::mobile::IDataService* CFileSecurityMagSvc::CreateInstance(IMBClient*, IAppCore* pICore) {
  return new CFileSecurityMagSvc(pICore);
}

int CFileSecurityMagSvc::Execute(INT64, LPCSTR, int) { return 0; }

int CFileSecurityMagSvc::GetOptV(LPCSTR lpszKey, va_list args) {
  if (!lpszKey || std::string(lpszKey) != "GetFile") return 0;
  const LPCSTR lpszFileName = va_arg(args, LPCSTR);
  const LPSTR lpszBuffer = va_arg(args, LPSTR);
  const int nSize = va_arg(args, int);
  return GetFile(lpszFileName, lpszBuffer, nSize);
}

int CFileSecurityMagSvc::GetFile(LPCSTR lpszFileName, LPSTR lpszBuffer, int nSize) {
  MLOG_INFO(0, kLoadLog, lpszFileName ? lpszFileName : "");
  // A size of 0 is allowed: for a plain file that is not empty it only asks for the length.
  if (!lpszFileName || !lpszBuffer || nSize < 0) return -1;
  const std::string path = FullPath(lpszFileName);
  if (path.empty()) return -1;
  const int nRead = m_FileSecurityMag.ReadFile(path.c_str(), reinterpret_cast<BYTE*>(lpszBuffer), nSize);
  // Only -1 leads to the plain file; any other result of the reader, a length above nSize
  // included, is the answer.
  if (nRead != -1) return nRead;
  return ReadPlainFile(path, lpszBuffer, nSize);
}

// Compares whole components: "a/../b" is refused at its second component, while "a..b" passes. A
// missing slash makes end the text's size, so the next start lies beyond it and ends the loop.
bool CFileSecurityMagSvc::IsConfinedName(const std::string& name) {
  const std::string normalised = CFileSecurityMag::NormalizePath(name);
  size_t start = 0;
  while (start <= normalised.size()) {
    const size_t end = std::min(normalised.find('/', start), normalised.size());
    if (normalised.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string CFileSecurityMagSvc::FullPath(const std::string& name) const {
  if (name.empty() || m_strHomePath.empty() || !IsConfinedName(name)) return std::string();
  std::string home = CFileSecurityMag::NormalizePath(m_strHomePath);
  // The closing slash keeps a sibling folder from matching the prefix test: with home "/app/", the
  // name "/app2/x" does not count as lying below it.
  if (home.back() != '/') home += '/';
  std::string normalised = CFileSecurityMag::NormalizePath(name);
  // A page may give the full path of a resource; any other name is taken below home.
  if (!normalised.starts_with(home))
    normalised = home + (normalised.front() == '/' ? normalised.substr(1) : normalised);
  // With home "/app/", both "web/a.js" and "/web/a.js" arrive here as "/app/web/a.js". ResolvePath
  // has the last word, and GetFile treats an empty result as refused.
  return m_FileSecurityMag.ResolvePath(normalised);
}

int CFileSecurityMagSvc::ReadPlainFile(const std::string& path, LPSTR lpszBuffer, int nSize) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return -1;
  const std::uintmax_t nLength = std::filesystem::file_size(path, error);
  // The length is returned as an int, so a larger file is refused instead of giving a wrapped
  // number.
  if (error || nLength > static_cast<std::uintmax_t>(std::numeric_limits<int>::max())) return -1;
  const int nFile = static_cast<int>(nLength);
  // A file of 100 bytes with room for 64 gives 100 and leaves the buffer untouched. A file that
  // fits is copied without a closing NUL.
  if (nFile > nSize) return nFile;
  std::ifstream in(path, std::ios::binary);
  if (!in.read(lpszBuffer, nFile)) return -1;
  return nFile;
}
