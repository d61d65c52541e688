#pragma once
// One ".TCS" cache file held in memory: up to 255 numbered items (one-byte keys) in a single
// buffer that is exactly the file's image (the tagged value layout of CPolymer, little-endian):
//
//   u8 count n | directory of d entries (u8 key, u32 length), d = 4 for n < 5, else n
//   rounded up to a multiple of 4, unused entries zero | the values, concatenated
//
// The file is read once, on the first open (a missing or damaged file gives an empty,
// modified image), changed in memory, and written whole with mode 0600 at every close while
// it is modified (the items may hold server keys). Before the first load every read answers
// absent and every write fails.
//
// Locks: the use lock and the access lock are both held by the one user between the map's
// open and close (TcCacheStorageMap), so the item calls themselves take no lock. Both are
// recursive: a thread may open the same storage twice, and must close it on that thread.

#include "clib/ClibTypes.h"
#include "ix/CPolymer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

class CTcCacheStorage {
 public:
  static constexpr DWORD kSlack = 2048;  // kept free after a load or a growth
  static constexpr DWORD kMinFree = 256;  // grow when fewer would remain after a write
  static constexpr DWORD kEmptyImageSize = CPolymer::kEmptySize;

  CTcCacheStorage(const std::string& strFolder, const std::string& strFileName, bool bFileBacked, bool bRelease);
  virtual ~CTcCacheStorage();
  CTcCacheStorage(const CTcCacheStorage&) = delete;
  CTcCacheStorage& operator=(const CTcCacheStorage&) = delete;

  // Whether bytes are a whole image: the directory fits, every length fits and the values
  // end exactly at the end.
  static bool IsValidImage(std::span<const uint8_t> image);

  bool HasItem(BYTE cKey) const;
  BYTE* GetItemPtr(BYTE cKey) const;
  // -1 when absent, 0 before the first load.
  long GetItemLen(BYTE cKey) const;
  // The item's value when it is exactly 4 bytes long, else the default.
  int GetInt(BYTE cKey, int nDefault) const;
  // Replaces the item in place or appends it, growing the buffer as needed; false when the
  // image refuses it (255 items already, or no memory). Marks the storage modified either way.
  bool SetItem(BYTE cKey, const void* pData, DWORD dwLength);
  bool SetInt(BYTE cKey, int nValue);
  void Clear();

  // The first call reads the file (file-backed storages only); later calls do nothing.
  void Load();
  // The first load from bytes in hand instead of the file.
  void LoadImage(std::span<const uint8_t> image);
  // Writes the image when loaded, file-backed and modified; false when that write failed.
  bool Save();
  std::span<const uint8_t> GetImage() const;

  void LockAccess() { m_csAccess.lock(); }
  void UnlockAccess() { m_csAccess.unlock(); }
  void LockUse() { m_csUse.lock(); }
  void UnlockUse() { m_csUse.unlock(); }
  // The open count, guarded by the map's lock.
  int AddOpen() { return ++m_nOpenCount; }
  int DropOpen() { return --m_nOpenCount; }
  int GetOpenCount() const { return m_nOpenCount; }

  const std::string& GetPath() const { return m_strPath; }
  const std::string& GetFileName() const { return m_strFileName; }
  bool IsFileBacked() const { return m_bFileBacked != 0; }
  bool IsReleaseWhenUnused() const { return m_bRelease != 0; }
  bool IsLoaded() const { return m_bLoaded != 0; }
  bool IsModified() const { return m_bModified != 0; }
  DWORD GetCapacity() const { return m_dwCapacity; }

 private:
  bool Grow(DWORD dwCapacity);

  std::recursive_mutex m_csAccess;
  std::string m_strPath;
  std::string m_strFileName;
  BYTE m_bFileBacked = 0;
  BYTE m_bRelease = 0;
  int m_nOpenCount = 0;
  std::recursive_mutex m_csUse;
  BYTE m_bLoaded = 0;
  BYTE m_bModified = 0;
  std::unique_ptr<BYTE[]> m_pBuffer;
  DWORD m_dwCapacity = 0;
  CPolymer m_polymer;
};
