// The value pipeline of an IX data set: hex unescaping (creation option 0x20), code page,
// cipher and base64 for secure values, and the escape step every value passes.
//
// Work areas are sized from the value's own length and live on the heap once they pass a
// small inline size, so a long received value never sizes a stack buffer.
#include "ix/CIXCommon.h"

#include "ix/CIXDict.h"
#include "ix/ixfunc.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr UINT64 kMaxDecodeSource = 16u << 20;

// Scratch bytes for one pipeline step: up to 1024 stay inline, more go to the heap. The inline
// bytes start uninitialised. Callers keep raw pointers from data(), so an area must outlive the
// steps that read it.
class WorkArea {
 public:
  explicit WorkArea(size_t size) {
    if (size > sizeof m_inline) m_heap.resize(size);
    m_size = size;
  }
  BYTE* data() { return m_heap.empty() ? m_inline : m_heap.data(); }
  size_t size() const { return m_size; }

 private:
  BYTE m_inline[1024];
  std::vector<BYTE> m_heap;
  size_t m_size = 0;
};

// "\" and two hexadecimal digits become one byte; whole GBK characters are copied.
int HexUnescape(const BYTE* pValue, int n, BYTE* pOut) {
  int written = 0;
  for (int i = 0; i < n;) {
    const int width = IXCharLength(pValue, i, n);
    // The second byte of a GBK character can be 0x5C, the code of "\", so characters are measured
    // before testing for an escape.
    if (width > 1) {
      std::memcpy(pOut + written, pValue + i, static_cast<size_t>(width));
      written += width;
      i += width;
    } else if (pValue[i] == '\\') {
      // An escape cut off by the end takes 0 for its missing digits instead of reading past n. The
      // output never exceeds the input, so a buffer of n bytes is enough.
      const BYTE high = i + 1 < n ? pValue[i + 1] : 0;
      const BYTE low = i + 2 < n ? pValue[i + 2] : 0;
      pOut[written++] = static_cast<BYTE>(IXHexDigit(high) * 16 + IXHexDigit(low));
      i += 3;
    } else {
      pOut[written++] = pValue[i++];
    }
  }
  return written;
}

// Control bytes and "\" become "\" and two upper-case digits; -1 when not below nLimit.
int HexEscape(const BYTE* pValue, int n, BYTE* pOut, int nLimit) {
  static const char kDigits[] = "0123456789ABCDEF";
  int written = 0;
  for (int i = 0; i < n;) {
    const int width = IXCharLength(pValue, i, n);
    const bool escape = width == 1 && (pValue[i] < 0x20 || pValue[i] == '\\');
    const int need = escape ? 3 : width;
    if (written + need >= nLimit) return -1;
    if (escape) {
      pOut[written++] = '\\';
      pOut[written++] = static_cast<BYTE>(kDigits[pValue[i] >> 4]);
      pOut[written++] = static_cast<BYTE>(kDigits[pValue[i] & 15]);
    } else {
      std::memcpy(pOut + written, pValue + i, static_cast<size_t>(width));
      written += width;
    }
    i += width;
  }
  return written;
}

}  // namespace

// Runs unescape, cipher, base64 and escape in that order, and IXDecode reverses it. The object is
// left unchanged; pdwFailKind tells the caller which step failed: 2 cipher, 3 base64, 4 escape, 0
// none.
bool CIXCommon::IXTryEncode(const BYTE* pValue, WORD wLength, bool bEncipher, bool bBase64, bool /*bConvert*/,
                            LPSTR lpszOut, DWORD dwCapacity, DWORD* pdwWritten, DWORD* pdwNeeded,
                            DWORD* pdwFailKind) const {
  DWORD ignored = 0;
  if (!pdwWritten) pdwWritten = &ignored;
  DWORD needed = 0;
  DWORD kind = 0;
  *pdwWritten = 0;
  if (!pValue) wLength = 0;
  int n = wLength;
  const BYTE* value = pValue;
  WorkArea unescaped(static_cast<size_t>(n) + 10);
  if (m_dwCreateOpt & IXCREATE_HEXESCAPE) {
    n = HexUnescape(value, n, unescaped.data());
    value = unescaped.data();
  }
  // The 936 and 950 code pages share their bytes here, so the code-page step leaves the
  // value as it is.
  WorkArea block(static_cast<size_t>(n) + 10);
  if (bEncipher) {
    // Two length bytes plus the value, rounded up to a multiple of 8: n = 5 gives 8, n = 7 gives
    // 16. An empty value still fills one block of 8.
    const int size = (n + 9) & ~7;
    BYTE* b = block.data();
    std::memset(b, 0, static_cast<size_t>(size));
    // The low byte goes first. This prefix lets IXDecode tell the value from the zero padding; n
    // comes from a WORD, so two bytes hold it.
    b[0] = static_cast<BYTE>(n & 0xFF);
    b[1] = static_cast<BYTE>(n >> 8);
    if (n) std::memcpy(b + 2, value, static_cast<size_t>(n));
    if (!IXValueEncrypt(b, size)) {
      kind = 2;
      if (pdwFailKind) *pdwFailKind = kind;
      return IXTraceFailure("CIXCommon::IXTryEncode:加密失败");
    }
    value = b;
    n = size;
  }
  // Integer division drops a partial group, and the 8 spare bytes cover it: 8 input bytes need 12
  // characters and get 16.
  WorkArea base64(static_cast<size_t>(n) / 3 * 4 + 8);
  if (bBase64 && n) {
    const int length =
        IXBase64Encode(value, n, reinterpret_cast<LPSTR>(base64.data()), static_cast<int>(base64.size()));
    if (length < 0) {
      if (pdwFailKind) *pdwFailKind = 3;
      return IXTraceFailure("CIXCommon::IXTryEncode:BASE64编码失败");
    }
    value = base64.data();
    n = length;
  }
  const int written =
      dwCapacity ? IXEscape(value, n, lpszOut, static_cast<int>(std::min<DWORD>(dwCapacity, 0x7FFFFFFF))) : -1;
  if (written < 0) {
    // Based on n after cipher and base64, not on the caller's length: a 5-byte secure value
    // becomes 8, then 12 bytes, and reports 24.
    needed = 2 * static_cast<DWORD>(n);
    if (pdwNeeded) *pdwNeeded = needed;
    if (pdwFailKind) *pdwFailKind = 4;
    return IXTraceFailure("CIXCommon::IXTryEncode:转义编码失败");
  }
  if (pdwNeeded) *pdwNeeded = 0;
  if (pdwFailKind) *pdwFailKind = 0;
  *pdwWritten = static_cast<DWORD>(written);
  return true;
}

bool CIXCommon::IXEncode(const BYTE* pValue, WORD wLength, bool bEncipher, bool bBase64, bool bConvert, LPSTR lpszOut,
                         DWORD dwCapacity, DWORD* pdwWritten) {
  DWORD kind = 0;
  if (IXTryEncode(pValue, wLength, bEncipher, bBase64, bConvert, lpszOut, dwCapacity, pdwWritten, nullptr, &kind)) {
    return true;
  }
  // Unlike IXTryEncode, a failure here marks the whole data set, and InitBuffer refuses it until
  // the error is cleared.
  m_dwFatalError = kind;
  return IXTraceFailure("CIXCommon::IXEncode:IX编码失败");
}

// Turns one raw field back into its value. The result is cut to wCapacity without an error and
// gets no NUL, so callers wanting text reserve a byte and add it themselves. pOut is written only
// after every step has succeeded.
bool CIXCommon::IXDecode(const BYTE* pEncoded, DWORD dwLength, bool bDecipher, bool bBase64, bool /*bConvert*/,
                         BYTE* pOut, WORD wCapacity, DWORD* pdwWritten) const {
  if (pdwWritten) *pdwWritten = 0;
  // The size limit also keeps the int casts below in range. A null source is accepted when the
  // length is 0.
  if (dwLength > kMaxDecodeSource || (dwLength && !pEncoded)) return false;
  const UINT64 w = ((UINT64{dwLength} * 12 / 8) * 3 + 11) & ~UINT64{7};
  // Each step's output fits in these sizes, far below the limit w it is checked against.
  WorkArea first(dwLength + 8);
  int n = IXUnescape(reinterpret_cast<LPCSTR>(pEncoded), static_cast<int>(dwLength), first.data(),
                     static_cast<int>(first.size()));
  if (n < 0) return IXTraceFailure("CIXCommon::IXDecode:转义解码失败");
  BYTE* value = first.data();
  WorkArea second(static_cast<size_t>(n) + 8);
  if (bBase64 && n) {
    const int length =
        IXBase64Decode(reinterpret_cast<LPCSTR>(value), n, second.data(), static_cast<int>(second.size()));
    if (length < 0 || static_cast<UINT64>(length) > w) return IXTraceFailure("CIXCommon::IXDecode:BASE64解码失败");
    value = second.data();
    n = length;
  }
  if (bDecipher) {
    // Enciphered data comes in whole blocks of 8 with at least the prefix block, so an empty field
    // is an error here.
    if (n == 0 || n % 8 != 0) return IXTraceFailure("CIXCommon::IXDecode:长度不正确,解密失败");
    if (!IXValueDecrypt(value, n)) return IXTraceFailure("CIXCommon::IXDecode:解密失败");
    // After decryption in place, a block of 8 with prefix 5 yields bytes 2 to 6; byte 7 is
    // padding.
    const int length = value[0] | (value[1] << 8);
    // The prefix must lie within the deciphered bytes: a larger one would hand out bytes
    // that never belonged to this value.
    if (length > n - 2) return IXTraceFailure("CIXCommon::IXDecode:解密长度异常");
    value += 2;
    n = length;
  }
  // Three bytes for each input byte is the worst case of HexEscape, and the spare 8 keep its
  // strict limit from being reached.
  WorkArea escaped(m_dwCreateOpt & IXCREATE_HEXESCAPE ? static_cast<size_t>(n) * 3 + 8 : 0);
  if (m_dwCreateOpt & IXCREATE_HEXESCAPE) {
    const int limit = static_cast<int>(std::min<UINT64>(w, static_cast<UINT64>(n) * 3 + 8));
    const int length = HexEscape(value, n, escaped.data(), limit);
    if (length < 0) return IXTraceFailure("CIXCommon::IXDecode:字符串包含有太多转义字");
    value = escaped.data();
    n = length;
  }
  const DWORD count = std::min<DWORD>(static_cast<DWORD>(n), wCapacity);
  if (count && pOut) std::memcpy(pOut, value, count);
  if (pdwWritten) *pdwWritten = pOut ? count : 0;
  return true;
}

bool CIXCommon::GetItemRawBinaryValueByPhyIndex(int nPosition, WORD wCapacity, BYTE* pOut, DWORD* pdwLength,
                                                bool bDecipher, bool bBase64, int nLineOffset, bool bConvert) const {
  DWORD start = 0;
  DWORD end = 0;
  // A missing position returns false without a trace of its own, whereas a decoding failure is
  // traced.
  if (!FindFieldByPhyIndex(nPosition, &start, &end, nLineOffset)) return false;
  if (!IXDecode(m_pBuffer + start, end - start, bDecipher, bBase64, bConvert, pOut, wCapacity, pdwLength)) {
    return IXTraceFailure("CIXCommon::GetItemRawBinaryValueByPhyIndex:编码失败");
  }
  return true;
}

// Null means the field is missing or undecodable, and lpszOut is then an empty string; an existing
// empty field returns lpszOut. bSecure turns on both decipher and base64, matching how secure
// values are encoded.
LPSTR CIXCommon::GetLineItemValue(int nPosition, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLineOffset,
                                  bool bConvert) const {
  if (!lpszOut || wCapacity == 0) return nullptr;
  lpszOut[0] = '\0';
  DWORD length = 0;
  // One byte is held back for the NUL, so a capacity of 10 yields at most 9 value bytes.
  if (!GetItemRawBinaryValueByPhyIndex(nPosition, static_cast<WORD>(wCapacity - 1), reinterpret_cast<BYTE*>(lpszOut),
                                       &length, bSecure, bSecure, nLineOffset, bConvert)) {
    return nullptr;
  }
  lpszOut[length] = '\0';
  return lpszOut;
}

// Changes no text bytes; it settles the length, where -1 means measure up to nCapacity. Only for
// the 936 and 950 pair does it write a NUL, and it returns 0 when there is no room for one.
int CIXCommon::ConvertCodePage(LPSTR lpszBuffer, int nLength, int nCapacity, bool /*bToLocal*/) const {
  if (!lpszBuffer) return 0;
  if (nLength == -1) nLength = static_cast<int>(strnlen(lpszBuffer, static_cast<size_t>(std::max(nCapacity, 0))));
  if (!m_pDict) return nLength;
  const int local = m_pDict->GetLocalCodePage();
  const int exchange = m_pDict->GetExchangeCodePage();
  const bool pair = (local == 936 && exchange == 950) || (local == 950 && exchange == 936);
  if (!pair) return nLength;
  if (nLength >= nCapacity) return 0;
  lpszBuffer[nLength] = '\0';
  return nLength;
}
