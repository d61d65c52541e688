/*
 * Serves files from below one home folder, out of a zip package or a protected folder, and
 * deciphers those a manifest rule matches. ReadFile normalises and resolves the path, looks for a
 * package first and a protected folder second, and passes the request to the reader for that case.
 * Both readers keep parsed manifest rules in one map, keyed by package path or list entry, and
 * share the key and the recursive lock. A home path must be set through Init or the longer
 * constructor first, since without one ReadFile refuses every path.
 */
#include "appcore/CFileSecurityMag.h"

#include "appcore/LocalCfgKeySettings.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"
#include "clib/ClibBlanks.h"
#include "crypto/CBlowfishContext.h"
#include "docs/CJsonRef.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"
#include "docs/CUnzipFileEx.h"
#include "docs/XmlCodePages.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// 67108864 bytes, which keeps the later casts of a loaded size to int in range.
constexpr long kMaxLoadedFile = 64L << 20;
// Limits the memory set aside for a manifest, because its size is read from the package itself.
constexpr UINT64 kMaxManifest = 1u << 20;
constexpr size_t kMaxRuleText = 259;

// One pass, left to right, without rescanning what was put in.
std::string ReplaceOnePass(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t nPos = 0;
  // The search resumes behind the match in the source text, so replacing "//" with "/" turns
  // "a///b" into "a//b", not "a/b". ResolvePath later skips empty components.
  for (size_t nFound; (nFound = text.find(from, nPos)) != std::string::npos; nPos = nFound + from.size())
    out.append(text, nPos, nFound - nPos).append(to);
  return out.append(text, nPos, std::string::npos);
}

// At most kMaxEntries trimmed pieces of the text (cut to nMaxText characters) between ",".
std::vector<std::string> SplitList(LPCSTR lpszText, size_t nMaxText) {
  std::vector<std::string> entries;
  const std::string text = std::string(lpszText ? lpszText : "").substr(0, nMaxText);
  std::vector<std::string> pieces;
  SplitStrToArray(text.c_str(), ",", pieces);
  for (const std::string& piece : pieces) {
    // Entries beyond the limit are dropped without an error.
    if (entries.size() == static_cast<size_t>(CFileSecurityMag::kMaxEntries)) break;
    entries.push_back(clib::detail::TrimBlanks(piece));
  }
  return entries;
}

}  // namespace

bool LoadFileToBuffer(std::vector<BYTE>& bytes, LPCSTR lpszPath) {
  FILE* file = lpszPath ? std::fopen(lpszPath, "rb") : nullptr;
  if (!file) return false;
  bool bOk = std::fseek(file, 0, SEEK_END) == 0;
  const long nSize = bOk ? std::ftell(file) : -1;
  // Each step runs only if the ones before it succeeded, so a failed seek or an oversized file
  // skips the read but still reaches the close below.
  bOk = bOk && nSize >= 0 && nSize <= kMaxLoadedFile && std::fseek(file, 0, SEEK_SET) == 0;
  std::vector<BYTE> read(bOk ? static_cast<size_t>(nSize) : 0);
  // An empty file counts as success: zero bytes asked for, zero read.
  bOk = bOk && std::fread(read.data(), 1, read.size(), file) == read.size();
  std::fclose(file);
  // The caller's array is replaced only after a complete read.
  if (bOk) bytes.swap(read);
  return bOk;
}

CFileSecurityMag::CFileSecurityMag() = default;

// Passes an empty key text, so Init falls back to the configuration key.
CFileSecurityMag::CFileSecurityMag(LPCSTR lpszHomePath, LPCSTR lpszFileSecurityList, LPCSTR lpszZipPackageList) {
  Init(lpszHomePath, lpszFileSecurityList, lpszZipPackageList, "", "");
}

CFileSecurityMag::~CFileSecurityMag() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_decryptRules.clear();
  m_zipPackages.clear();
}

void CFileSecurityMag::Init(LPCSTR lpszHomePath, LPCSTR lpszFileSecurityList, LPCSTR lpszZipPackageList,
                            LPCSTR lpszKeyText, LPCSTR lpszExtra) {
  MLOG_INFO(0, "CFileSecurityMag::Init(%s,%s)", lpszFileSecurityList ? lpszFileSecurityList : "",
            lpszZipPackageList ? lpszZipPackageList : "");
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_keyText = (lpszKeyText && lpszKeyText[0]) ? platform::Secret<std::string>(lpszKeyText)
                                              : platform::Secret<std::string>(LocalCfgKeySettings::Key());
  m_strHomePath = NormalizePath(lpszHomePath ? lpszHomePath : "");
  // RelativePath adds its own slash behind the home path, so "/app/" has to be kept as "/app".
  if (!m_strHomePath.empty() && m_strHomePath.back() == '/') m_strHomePath.pop_back();
  m_fileSecurityList = SplitList(lpszFileSecurityList, kMaxListText);
  m_zipPackageList = SplitList(lpszZipPackageList, kMaxListText);
  // ReadFromPackage passes this flag to the package reader when it opens a package.
  m_bExtra = lpszExtra && lpszExtra[0];
  m_strExtra = m_bExtra ? std::string(lpszExtra).substr(0, 2049) : std::string();
}

std::string CFileSecurityMag::NormalizePath(const std::string& path) {
  // A file URL names its path after the scheme; the collapse of "//" below would otherwise
  // hide the scheme and leave a path that lies nowhere.
  const size_t nScheme = path.find("file:///");
  std::string text = ReplaceOnePass(nScheme == std::string::npos ? path : path.substr(nScheme + 7), "\\/", "/");
  // Two-character forms are replaced before the single backslash, so that each pair becomes one
  // slash.
  text = ReplaceOnePass(text, "\\\\", "/");
  text = ReplaceOnePass(text, "\\", "/");
  text = ReplaceOnePass(text, "/./", "/");
  text = ReplaceOnePass(text, "//", "/");
  // Drops a fragment, so "a.html#top" reads "a.html"; without a "#" the whole text stays.
  text = text.substr(0, text.find('#'));
  return text;
}

std::string CFileSecurityMag::RelativePath(const std::string& path) const {
  // Only paths inside the home folder have one; the rest are refused.
  if (m_strHomePath.empty() || !path.starts_with(m_strHomePath + "/")) return std::string();
  // The leading slash is kept: with home "/app", "/app/x/y.js" gives "/x/y.js". The slash in the
  // test above keeps "/app2/y.js" out. List entries are compared with this form, so they need the
  // leading slash too.
  return path.substr(m_strHomePath.size());
}

// Folds "." and ".." by text alone: with home "/app", "/app/a/./b/../c.js" keeps "a" and "c.js"
// and gives "/app/a/c.js". The result is rebuilt from the home path, so FindPackage can cut it at
// its slashes.
std::string CFileSecurityMag::ResolvePath(const std::string& normalised) const {
  const std::string rel = RelativePath(normalised);
  if (rel.empty()) return std::string();
  std::vector<std::string> components;
  SplitStrToArray(rel.c_str(), "/", components);
  // Counts the components before "." and ".." are folded away.
  if (components.size() > static_cast<size_t>(kMaxEntries)) return std::string();
  std::vector<std::string> kept;
  for (const std::string& component : components) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (kept.empty()) return std::string();  // would climb out of the home folder
      kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  std::string resolved = m_strHomePath;
  for (const std::string& component : kept) resolved += "/" + component;
  return resolved;
}

// A plain character prefix in list order: if "/www" stands before "/www/app", the shorter entry
// wins. Empty entries are skipped because every text starts with an empty one.
std::string CFileSecurityMag::FindListEntry(const std::string& text, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries)
    if (!entry.empty() && text.starts_with(entry)) return entry;
  return std::string();
}

bool CFileSecurityMag::FindPackage(const std::string& resolved, Package& package) const {
  const std::string rel = RelativePath(resolved);
  if (FindListEntry(rel, m_zipPackageList).empty()) return false;
  std::vector<std::string> components;
  SplitStrToArray(rel.c_str(), "/", components);
  if (components.size() < 2 || components.size() > static_cast<size_t>(kMaxEntries)) return false;
  size_t nCut = components.back().size();
  for (size_t i = components.size() - 1; i-- > 0;) {
    const std::string prefix = resolved.substr(0, resolved.size() - nCut);
    std::string path = prefix + components[i] + ".zip";
    const std::string setting = prefix + "loadsetting.json";
    if (IsFileExist(setting.c_str())) {
      CJson json;
      std::vector<BYTE> bytes;
      // A setting that cannot be read or parsed leaves the folder's default package name in place.
      if (LoadFileToBuffer(bytes, setting.c_str()) &&
          json.Parse(reinterpret_cast<LPCSTR>(bytes.data()), static_cast<int>(bytes.size()), XMLCP_GBK, XMLCP_GBK)) {
        const TClibStr name = CJsonVariant::AsStr(JsonItem(json.GetRoot(), "CurUseName").get(), TRUE);
        // The package lies in that folder: a name that reaches elsewhere is not taken.
        if (std::strchr(name.GetString(), '/') == nullptr && std::strcmp(name.GetString(), "..") != 0)
          path = prefix + name.GetString();
      }
    }
    // Checked after the setting is applied, so a setting that names an absent package lets the
    // search go on in the parent folder.
    if (IsFileExist(path.c_str())) {
      MLOG_INFO(0, "最终使用文件(%s,%s)", prefix.c_str(), path.c_str());
      package = Package{path, prefix};
      return true;
    }
    // Adds the folder name and its slash, so the next prefix ends one level higher.
    nCut += components[i].size() + 1;
  }
  return false;
}

bool CFileSecurityMag::ParseRule(const std::string& manifest, DecryptRule& rule) {
  CJson json;
  if (!json.Parse(manifest.c_str(), static_cast<int>(manifest.size()), XMLCP_GBK, XMLCP_GBK)) return false;
  if (!json.GetRoot() || CJsonVariant::GetType(json.GetRoot()) == JT_NULL) return false;
  const TClibStr text =
      CJsonVariant::AsStr(JsonItem(JsonItem(json.GetRoot(), "Public").get(), "DecryptRule").get(), TRUE);
  // An empty rule text counts as no rule, and the callers then store nothing for this manifest.
  if (text.IsEmpty()) return false;
  rule.entries = SplitList(text.GetString(), kMaxRuleText);
  return true;
}

bool CFileSecurityMag::MatchDecryptRule(const DecryptRule& rule, const std::string& name) {
  const size_t nSlash = name.rfind('/');
  const std::string last = nSlash == std::string::npos ? name : name.substr(nSlash + 1);
  const size_t nDot = last.rfind('.');
  const std::string ext = nDot == std::string::npos ? std::string() : last.substr(nDot + 1, 7);
  for (const std::string& entry : rule.entries) {
    const size_t nStar = entry.find('*');
    const std::string prefix = entry.substr(0, nStar);
    if (!prefix.empty() && !name.starts_with(prefix)) continue;
    const std::string want = nStar == std::string::npos ? std::string() : entry.substr(nStar + 1);
    // Without text behind the star, or without a star, the prefix alone decides; a lone "*"
    // matches every name.
    if (want.empty()) return true;
    // Skips the first character behind the star, the dot, because the extension is held without
    // it.
    if (strcasecmp(ext.c_str(), want.c_str() + 1) == 0) return true;
  }
  return false;
}

int CFileSecurityMag::DecryptData(BYTE* pData, int nLength) const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  CBlowfishContext blowfish(reinterpret_cast<const unsigned char*>(m_keyText.c_str()),
                            static_cast<int>(m_keyText.size()));
  // Blowfish works on blocks of 8 bytes, so a tail stays as stored: of 20 bytes, 16 are deciphered
  // and the last 4 are left. The full length is still returned.
  blowfish.DecryptBuffer(pData, nLength / 8 * 8);
  return nLength;
}

int CFileSecurityMag::ReadFile(LPCSTR lpszPath, BYTE* pBuffer, int nBufferSize) {
  if (!lpszPath || !pBuffer || nBufferSize < 0) return -1;
  std::string resolved;
  Package package;
  bool bPackage = false;
  std::string entry;
  {
    // Held for the lookup only; each reader takes the lock again for its own work.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    resolved = ResolvePath(NormalizePath(lpszPath));
    if (resolved.empty()) return -1;
    bPackage = FindPackage(resolved, package);
    // A package takes precedence, so the protected list is consulted only when none was found.
    if (!bPackage) entry = FindListEntry(RelativePath(resolved), m_fileSecurityList);
  }
  if (bPackage) return ReadFromPackage(package, resolved, pBuffer, nBufferSize);
  if (!entry.empty()) {
    MLOG_INFO(0, "strNoHomePath (%s)", RelativePath(resolved).c_str());
    return ReadProtected(entry, resolved, pBuffer, nBufferSize);
  }
  return -1;
}

int CFileSecurityMag::ReadFromPackage(const Package& package, const std::string& resolved, BYTE* pBuffer,
                                      int nBufferSize) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_zipPackages.find(package.path);
  if (it == m_zipPackages.end()) {
    MLOG_INFO(0, "加载zip文件(%s)", package.path.c_str());
    auto reader = std::make_unique<CUnzipFileEx>();
    // A package that fails to open is not remembered, so the next read tries it again.
    if (!reader->Open(package.path.c_str(), m_bExtra ? TRUE : FALSE)) return -1;
    // A package whose manifest is absent, too large or unusable still opens; it simply has no
    // rules and its files are returned as stored.
    if (reader->LocateFile("manifest.json") && reader->OpenCurrentFile()) {
      const UINT64 nSize = reader->GetCurrentFileSize();
      std::string manifest(static_cast<size_t>(std::min(nSize, kMaxManifest)), '\0');
      const int nRead =
          nSize <= kMaxManifest ? reader->ReadCurrentFile(manifest.data(), static_cast<int>(manifest.size())) : -1;
      reader->CloseCurrentFile();
      DecryptRule rule;
      if (nRead >= 0 && ParseRule(manifest.substr(0, static_cast<size_t>(nRead)), rule))
        m_decryptRules[package.path] = rule;
    }
    // Stored after the manifest entry is closed; later reads find the open reader here and skip
    // the manifest.
    it = m_zipPackages.emplace(package.path, std::move(reader)).first;
  }
  CUnzipFileEx& reader = *it->second;
  MLOG_INFO(0, "查找文件(%s)", package.path.c_str());
  // The prefix ends in a slash, so the name has none in front: with prefix "/app/www/",
  // "/app/www/js/a.js" becomes "js/a.js". Rule prefixes in a package are matched against this
  // form.
  const std::string name = resolved.substr(package.prefix.size());
  if (!reader.LocateFile(name.c_str()) || !reader.OpenCurrentFile()) return -1;
  int nCount = 0;
  // One call may deliver less than was asked for, so reading goes on until the buffer is full, the
  // entry ends or an error turns the count into -1.
  while (nCount < nBufferSize) {
    const int nRead = reader.ReadCurrentFile(pBuffer + nCount, nBufferSize - nCount);
    if (nRead <= 0) {
      if (nRead < 0) nCount = -1;
      break;
    }
    nCount += nRead;
  }
  // Must be asked before the close, as it concerns the current entry.
  const UINT64 nSize = reader.GetCurrentFileSize();
  reader.CloseCurrentFile();
  if (nCount < 0) return -1;
  // Returns before deciphering: an entry of 5000 bytes with a buffer of 4096 gives 5000 and leaves
  // 4096 stored bytes, so the caller can retry with enough room.
  if (nSize > static_cast<UINT64>(nBufferSize)) return static_cast<int>(std::min<UINT64>(nSize, INT_MAX));
  const auto rule = m_decryptRules.find(package.path);
  if (rule != m_decryptRules.end() && MatchDecryptRule(rule->second, name)) {
    MLOG_INFO(0, "解密文件(%s)", name.c_str());
    return DecryptData(pBuffer, nCount);
  }
  return nCount;
}

int CFileSecurityMag::ReadProtected(const std::string& entry, const std::string& resolved, BYTE* pBuffer,
                                    int nBufferSize) {
  std::vector<BYTE> bytes;
  // The file is read before the lock is taken, so a slow disk does not hold up other readers here.
  if (!LoadFileToBuffer(bytes, resolved.c_str())) return 0;
  const int nSize = static_cast<int>(bytes.size());
  std::memcpy(pBuffer, bytes.data(), static_cast<size_t>(std::min(nSize, nBufferSize)));
  // As in ReadFromPackage, a buffer that is too small gets stored bytes and the needed size.
  if (nSize > nBufferSize) return nSize;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto rule = m_decryptRules.find(entry);
  // Rules are loaded on the first read below this entry; if the manifest gives none, nothing is
  // stored and the next read looks again.
  if (rule == m_decryptRules.end()) {
    std::vector<BYTE> manifest;
    DecryptRule loaded;
    const std::string path = m_strHomePath + "/" + entry + "/manifest.json";
    if (LoadFileToBuffer(manifest, path.c_str()) && ParseRule(std::string(manifest.begin(), manifest.end()), loaded))
      rule = m_decryptRules.emplace(entry, loaded).first;
  }
  // With entry "/www", "/www/js/a.js" leaves "/js/a.js", so here rule prefixes meet a leading
  // slash, unlike names in a package.
  const std::string name = RelativePath(resolved).substr(entry.size());
  if (rule != m_decryptRules.end() && MatchDecryptRule(rule->second, name)) {
    MLOG_INFO(0, "解密文件(%s)", name.c_str());
    return DecryptData(pBuffer, nSize);
  }
  return nSize;
}
