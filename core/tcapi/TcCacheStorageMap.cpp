/*
 * Keeps one storage object per file name and hands it to one user at a time. The four typed open
 * methods build a name and pass it to OpenCacheStorage, which finds or creates the map entry,
 * counts the open and then waits for the storage's own locks. CloseCacheStorage undoes this in the
 * caller's thread. The mutex covers the map, folder and backing flag, and no thread holds it while
 * waiting for a storage, so a slow user of one file does not hold up the others.
 */
#include "tcapi/TcCacheStorageMap.h"

#include "clib/ClibTextCodec.h"
#include "clib/ClibVerify.h"
#include "crypto/Sha256.h"

#include <cstdio>
#include <cstring>

namespace {

// Hexadecimal SHA-256 of a text: a fixed-length name part made only of [0-9A-F].
std::string HexDigest(const char* pszText) {
  Sha256Context context{};
  Sha256Starts(&context, 0);
  Sha256Update(&context, reinterpret_cast<const unsigned char*>(pszText), static_cast<int64_t>(std::strlen(pszText)));
  unsigned char digest[32];
  Sha256Finish(&context, digest);
  char szHex[2 * sizeof(digest) + 1];
  return clibBinToHex(digest, sizeof(digest), szHex, sizeof(szHex));
}

// Decides between a readable and a digested name. An empty text passes, 63 characters pass and 64
// do not. '(' and '~' are outside the accepted set, which keeps the port part and the digest mark
// of HostStorageName unambiguous.
bool IsPlainHostText(const char* pszHost) {
  const size_t n = std::strlen(pszHost);
  if (n > 63) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(pszHost[i]);
    const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-' || c == '_' || c == ':';
    if (!bPlain) return false;
  }
  return true;
}

}  // namespace

// Takes no lock and frees what the map still owns, so pointers handed out by the open methods must
// not be used after this.
TcCacheStorageMap::~TcCacheStorageMap() = default;

void TcCacheStorageMap::SetFolder(const std::string& strFolder, bool bFileBacked) {
  std::lock_guard<std::mutex> lock(m_csStorages);
  m_strFolder = strFolder;
  m_bFileBacked = bFileBacked;
}

// Host "quote1" with port 80 gives "HOST-quote1(80)-2.TCS"; a null host is named like an empty
// one, "HOST-(80)-2.TCS".
std::string TcCacheStorageMap::HostStorageName(LPCSTR lpszHost, int nPort) {
  const char* pszHost = lpszHost ? lpszHost : "";
  // '~' never occurs in a plain host text, so a digest name cannot meet a plain one.
  std::string strName = "HOST-";
  if (IsPlainHostText(pszHost)) {
    strName += pszHost;
  } else {
    strName += '~';
    strName += HexDigest(pszHost);
  }
  strName += '(';
  strName += std::to_string(nPort);
  strName += ")-2.TCS";
  return strName;
}

std::string TcCacheStorageMap::EntryStorageName(int a, int b) {
  char szName[64];
  // The zero padding is a minimum width, not a limit: 3 and 7 give "3-ENTRY-0007-2.TCS", while
  // 12345 keeps its five digits.
  std::snprintf(szName, sizeof(szName), "%d-ENTRY-%04d-2.TCS", a, b);
  return szName;
}

std::string TcCacheStorageMap::BranchStorageName(int a, int b) {
  char szName[64];
  std::snprintf(szName, sizeof(szName), "%d-BRANCH-%08d-2.TCS", a, b);
  return szName;
}

std::string TcCacheStorageMap::UserStorageName(int a, int b, LPCSTR lpszUser) {
  char szHead[64];
  std::snprintf(szHead, sizeof(szHead), "%d-USER-%d-", a, b);
  std::string strName = szHead;
  // A null and an empty user share one name without a digest: 1 and 8 give "1-USER-8--2.TCS".
  if (lpszUser && *lpszUser) strName += HexDigest(lpszUser);
  strName += "-2.TCS";
  return strName;
}

bool TcCacheStorageMap::IsSafeFileName(const std::string& strName) {
  if (strName.empty() || strName == "." || strName == "..") return false;
  // The bytes are compared as unsigned, so those of multi-byte characters (0x80 and up) are not
  // mistaken for control characters.
  for (unsigned char c : strName) {
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

CTcCacheStorage* TcCacheStorageMap::OpenCacheStorage(LPCSTR lpszFileName, bool bRelease) {
  const std::string strName = lpszFileName ? lpszFileName : "";
  if (!IsSafeFileName(strName)) return nullptr;
  CTcCacheStorage* pCacheStorage = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_csStorages);
    auto it = m_mapStorages.find(strName);
    if (it == m_mapStorages.end()) {
      // The folder, backing flag and bRelease take effect only when the entry is created; a later
      // open of the same name gets the existing storage whatever flag it passes.
      auto pNew = std::make_unique<CTcCacheStorage>(m_strFolder, strName, m_bFileBacked, bRelease);
      it = m_mapStorages.emplace(strName, std::move(pNew)).first;
    }
    pCacheStorage = it->second.get();
    // Counted before the map's lock is released: a closing user then sees the count above zero and
    // does not erase the storage this thread is about to wait for.
    pCacheStorage->AddOpen();
  }
  // Outside the map's lock: a second user of this storage waits here, others go on.
  pCacheStorage->LockUse();
  pCacheStorage->Load();
  pCacheStorage->LockAccess();
  return pCacheStorage;
}

CTcCacheStorage* TcCacheStorageMap::OpenHostStorage(LPCSTR lpszHost, int nPort) {
  return OpenCacheStorage(HostStorageName(lpszHost, nPort).c_str(), false);
}

CTcCacheStorage* TcCacheStorageMap::OpenEntryStorage(int a, int b) {
  return OpenCacheStorage(EntryStorageName(a, b).c_str(), false);
}

CTcCacheStorage* TcCacheStorageMap::OpenBranchStorage(int a, int b) {
  return OpenCacheStorage(BranchStorageName(a, b).c_str(), false);
}

CTcCacheStorage* TcCacheStorageMap::OpenUserStorage(int a, int b, LPCSTR lpszUser) {
  return OpenCacheStorage(UserStorageName(a, b, lpszUser).c_str(), true);
}

void TcCacheStorageMap::CloseCacheStorage(CTcCacheStorage* pCacheStorage) {
  if (!pCacheStorage) {
    clibVerifyFailed(__FILE__, __LINE__, "pCacheStorage != NULL");
    return;
  }
  // Saved while both locks are still held, before the next user can get in.
  pCacheStorage->Save();
  pCacheStorage->UnlockUse();
  pCacheStorage->UnlockAccess();
  std::lock_guard<std::mutex> lock(m_csStorages);
  // The count drops only for release storages, because && skips DropOpen for the others. With two
  // opens, the first close leaves 1 and the entry stays; the second reaches 0 and frees it, so
  // pCacheStorage must not be touched afterwards.
  if (pCacheStorage->IsReleaseWhenUnused() && pCacheStorage->DropOpen() == 0) {
    m_mapStorages.erase(pCacheStorage->GetFileName());
  }
}

size_t TcCacheStorageMap::GetCount() const {
  std::lock_guard<std::mutex> lock(m_csStorages);
  return m_mapStorages.size();
}

bool TcCacheStorageMap::Contains(const std::string& strFileName) const {
  std::lock_guard<std::mutex> lock(m_csStorages);
  return m_mapStorages.count(strFileName) != 0;
}
