#include "appcore/ZipBase64.h"

#include "appcore/XLog.h"
#include "clib/ClibTextCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The unpacked form may be large (a cached page of quotes packs well) but never without
// bound: a packed text that would unpack beyond this is refused.
constexpr size_t kMaxUnpacked = ZipBase64MaxUnpacked;

// The whole zlib stream, growing the output as it goes; false for damage, a stream that
// does not end, or more than kMaxUnpacked bytes.
bool Inflate(const BYTE* pPacked, size_t nPacked, std::string& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(pPacked);
  stream.avail_in = static_cast<uInt>(nPacked);
  out.clear();
  int nResult = Z_OK;
  while (nResult == Z_OK) {
    const size_t nDone = out.size();
    if (nDone >= kMaxUnpacked) break;
    const size_t nChunk = std::min<size_t>(std::max<size_t>(nDone, 4096), kMaxUnpacked - nDone);
    out.resize(nDone + nChunk);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + nDone);
    stream.avail_out = static_cast<uInt>(nChunk);
    nResult = inflate(&stream, Z_NO_FLUSH);
    out.resize(nDone + nChunk - stream.avail_out);
    if (nResult == Z_BUF_ERROR && stream.avail_out != 0) break;  // input ran out mid-stream
    if (nResult == Z_BUF_ERROR) nResult = Z_OK;
  }
  inflateEnd(&stream);
  if (nResult != Z_STREAM_END) out.clear();
  return nResult == Z_STREAM_END;
}

}  // namespace

std::string ZipBase64Encode(LPCSTR lpszText) {
  if (!lpszText) return std::string();
  const size_t nLength = std::strlen(lpszText);
  uLongf nPacked = compressBound(static_cast<uLong>(nLength));
  std::vector<Bytef> packed(nPacked);
  if (compress(packed.data(), &nPacked, reinterpret_cast<const Bytef*>(lpszText), static_cast<uLong>(nLength)) !=
      Z_OK) {
    MLOG_ERR(-1, "ZipBase64Encode: zlib failed on %zu bytes", nLength);
    return std::string();
  }
  std::vector<char> text(4 * ((nPacked + 2) / 3) + 1);
  const int nText =
      clibBase64Encode(packed.data(), static_cast<int>(nPacked), text.data(), static_cast<int>(text.size()));
  if (nText <= 0) {
    MLOG_ERR(-1, "ZipBase64Encode: Base64 failed on %lu bytes", static_cast<unsigned long>(nPacked));
    return std::string();
  }
  return std::string(text.data(), static_cast<size_t>(nText));
}

std::string ZipBase64Decode(LPCSTR lpszText) {
  if (!lpszText || lpszText[0] == '\0') return std::string();
  const size_t nLength = std::strlen(lpszText);
  // Decoding writes a terminating NUL after the bytes.
  std::vector<BYTE> packed(nLength + 1);
  const int nPacked = clibBase64Decode(lpszText, packed.data(), static_cast<int>(packed.size()));
  if (nPacked <= 0) return std::string();
  std::string unpacked;
  if (!Inflate(packed.data(), static_cast<size_t>(nPacked), unpacked)) return std::string();
  return unpacked;
}

std::string ZipBase64ToStr(const std::string& strText) { return ZipBase64Decode(strText.c_str()); }
