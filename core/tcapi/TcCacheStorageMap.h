#pragma once
// The open ".TCS" cache storages of a TC client model, keyed by file name, and the names of
// its four kinds of cache file. The model embeds one and forwards its storage calls here.
//
// OpenCacheStorage hands a storage to one user at a time: it returns with the storage's use
// and access locks held (a second user waits until the first closes it), loaded from its
// file on the first open. CloseCacheStorage saves it, lets the next user in, and frees a
// storage opened with the release flag once its last user has closed it; the others stay
// loaded until the map goes, which drops them without saving. Close on the opening thread.
//
// File names never leave the cache folder and never mix two users or two hosts: a host text
// with anything but letters, digits and ".-_:" (or longer than a site's 63 characters) is
// named by its digest, a user text always is, and OpenCacheStorage refuses a name that
// could point elsewhere.

#include "clib/ClibTypes.h"
#include "tcapi/CTcCacheStorage.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class TcCacheStorageMap {
 public:
  TcCacheStorageMap() = default;
  // Drops every storage left, without saving.
  ~TcCacheStorageMap();
  TcCacheStorageMap(const TcCacheStorageMap&) = delete;
  TcCacheStorageMap& operator=(const TcCacheStorageMap&) = delete;

  // The folder ends in a separator (or is empty); without file backing storages start empty
  // and are never written. Set before the first open.
  void SetFolder(const std::string& strFolder, bool bFileBacked);

  // Null for a name that is empty, ".", "..", or holds a '/' or a control character.
  CTcCacheStorage* OpenCacheStorage(LPCSTR lpszFileName, bool bRelease);
  CTcCacheStorage* OpenHostStorage(LPCSTR lpszHost, int nPort);
  CTcCacheStorage* OpenEntryStorage(int a, int b);
  CTcCacheStorage* OpenBranchStorage(int a, int b);
  CTcCacheStorage* OpenUserStorage(int a, int b, LPCSTR lpszUser);
  void CloseCacheStorage(CTcCacheStorage* pCacheStorage);

  static std::string HostStorageName(LPCSTR lpszHost, int nPort);
  static std::string EntryStorageName(int a, int b);
  static std::string BranchStorageName(int a, int b);
  static std::string UserStorageName(int a, int b, LPCSTR lpszUser);
  static bool IsSafeFileName(const std::string& strName);

  // Storages in the map (open or kept), for the model's statistics and the tests.
  size_t GetCount() const;
  bool Contains(const std::string& strFileName) const;

 private:
  mutable std::mutex m_csStorages;
  std::map<std::string, std::unique_ptr<CTcCacheStorage>> m_mapStorages;
  std::string m_strFolder;
  bool m_bFileBacked = false;
};
