/*
 * Keeps keyed items in one contiguous buffer that goes to disk as it stands. Load or LoadImage
 * fills the buffer once, SetItem enlarges it before a write that would leave too little room, and
 * Save writes the used part. m_polymer works inside m_pBuffer, so the two must change together,
 * and a pointer from GetItemPtr must not be kept across a write.
 */
#include "tcapi/CTcCacheStorage.h"

#include "foundation/Bytes.h"
#include "foundation/FileIO.h"

#include <cstring>
#include <new>
#include <system_error>

namespace {

// Cache files are small; anything larger is not one of ours and is treated as damaged.
constexpr size_t kMaxFileSize = 64u << 20;

}  // namespace

CTcCacheStorage::CTcCacheStorage(const std::string& strFolder, const std::string& strFileName, bool bFileBacked,
                                 bool bRelease)
    : m_strPath(strFolder + strFileName), m_strFileName(strFileName), m_bFileBacked(bFileBacked ? 1 : 0),
      m_bRelease(bRelease ? 1 : 0) {}

CTcCacheStorage::~CTcCacheStorage() = default;

bool CTcCacheStorage::IsValidImage(std::span<const uint8_t> image) {
  platform::ByteReader reader(image);
  const uint32_t n = reader.u8();
  const uint32_t nEntries = n <= 4 ? 4 : (n + 3) / 4 * 4;
  // Summed in 64 bits, as a few large lengths could wrap 32 bits and match the size by accident.
  // For n = 5 the directory has 8 entries and the header 41 bytes, so 20 bytes of values need an
  // image of exactly 61.
  uint64_t nValues = 0;
  for (uint32_t i = 0; i < n; ++i) {
    reader.u8();  // key
    nValues += reader.u32le();
  }
  if (!reader.ok()) return false;
  const uint64_t nHeader = 1 + 5 * static_cast<uint64_t>(nEntries);
  return reader.fits(0, nHeader) && nHeader + nValues == image.size();
}

void CTcCacheStorage::Load() {
  if (m_bLoaded) return;
  platform::Bytes bytes;
  if (m_bFileBacked) {
    std::error_code error;
    if (auto content = platform::FileIO::readFile(m_strPath, kMaxFileSize, error)) bytes = std::move(*content);
  }
  LoadImage(bytes);
}

void CTcCacheStorage::LoadImage(std::span<const uint8_t> image) {
  if (m_bLoaded) return;
  // Set before the bytes are judged: a damaged image also counts as the one load.
  m_bLoaded = 1;
  const bool bUsable = !image.empty() && image.size() <= kMaxFileSize && IsValidImage(image);
  const DWORD dwUsed = bUsable ? static_cast<DWORD>(image.size()) : 0;
  m_dwCapacity = dwUsed + kSlack;
  m_pBuffer.reset(new BYTE[m_dwCapacity]());
  if (dwUsed) std::memcpy(m_pBuffer.get(), image.data(), dwUsed);
  if (!dwUsed || !m_polymer.Create(m_pBuffer.get(), m_dwCapacity, dwUsed)) {
    // Marked modified so that the next Save replaces a missing or damaged file with the empty
    // image.
    m_bModified = 1;
    m_polymer.Create(m_pBuffer.get(), m_dwCapacity, 0);
  }
}

bool CTcCacheStorage::HasItem(BYTE cKey) const { return m_bLoaded && m_polymer.HasItem(cKey); }

BYTE* CTcCacheStorage::GetItemPtr(BYTE cKey) const { return m_bLoaded ? m_polymer.GetItemPtr(cKey) : nullptr; }

long CTcCacheStorage::GetItemLen(BYTE cKey) const { return m_bLoaded ? m_polymer.GetItemLen(cKey) : 0; }

int CTcCacheStorage::GetInt(BYTE cKey, int nDefault) const {
  // An absent item (-1) and an unloaded storage (0) both fail this test, so the pointer below is
  // used only for a real item.
  if (GetItemLen(cKey) != 4) return nDefault;
  return static_cast<int>(platform::ByteReader(std::span<const uint8_t>(GetItemPtr(cKey), 4)).u32le());
}

bool CTcCacheStorage::Grow(DWORD dwCapacity) {
  std::unique_ptr<BYTE[]> pBigger(new (std::nothrow) BYTE[dwCapacity]());
  if (!pBigger) return false;
  const DWORD dwUsed = m_polymer.GetDataLen();
  std::memcpy(pBigger.get(), m_pBuffer.get(), dwUsed);
  // The polymer must move to the new buffer before the assignment below frees the old one.
  if (!m_polymer.Create(pBigger.get(), dwCapacity, dwUsed)) return false;
  m_pBuffer = std::move(pBigger);
  m_dwCapacity = dwCapacity;
  return true;
}

// pData must not point into this storage's own buffer, because growing frees it before the item is
// copied.
bool CTcCacheStorage::SetItem(BYTE cKey, const void* pData, DWORD dwLength) {
  if (!m_bLoaded) return false;
  m_bModified = 1;
  const UINT64 nUsed = m_polymer.GetDataLen();
  // With 1900 bytes used and a capacity of 2148, writing 100 gives 2256 and grows the buffer to
  // 4048. A replaced item's old bytes count as used as well.
  if (nUsed + dwLength + kMinFree >= m_dwCapacity) {
    const UINT64 nCapacity = nUsed + dwLength + kSlack;
    if (nCapacity > 0xFFFFFFFFull || !Grow(static_cast<DWORD>(nCapacity))) return false;
  }
  return m_polymer.SetItem(cKey, pData, dwLength);
}

bool CTcCacheStorage::SetInt(BYTE cKey, int nValue) {
  const DWORD dw = static_cast<DWORD>(nValue);
  const BYTE ab[4] = {static_cast<BYTE>(dw), static_cast<BYTE>(dw >> 8), static_cast<BYTE>(dw >> 16),
                      static_cast<BYTE>(dw >> 24)};
  return SetItem(cKey, ab, 4);
}

void CTcCacheStorage::Clear() {
  if (!m_bLoaded) return;
  m_bModified = 1;
  m_polymer.Create(m_pBuffer.get(), m_dwCapacity, 0);
}

std::span<const uint8_t> CTcCacheStorage::GetImage() const {
  if (!m_bLoaded) return {};
  return std::span<const uint8_t>(m_pBuffer.get(), m_polymer.GetDataLen());
}

bool CTcCacheStorage::Save() {
  if (!m_bLoaded || !m_bFileBacked || !m_bModified) return true;
  // The modified flag stays: every later close writes the file again, as a file removed
  // behind our back should come back.
  std::error_code error;
  return platform::FileIO::writeAtomicallyWithMode(m_strPath, GetImage(), 0600, error);
}
