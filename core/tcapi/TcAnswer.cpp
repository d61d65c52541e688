/*
 * Takes server answers apart by fixed byte offsets, counted from the start of the header. TcAnswer
 * trims the bytes to the length the header states, and Check should run before the readers, since
 * it confirms the header and turns an error notice into a TC_ANSWER_ERROR. The Tc functions then
 * each read one kind of body, testing that a range fits before reading it and returning false with
 * an error otherwise. The spans they hand out are views into the received bytes, which must
 * outlive both the answer and its results.
 */
#include "tcapi/TcAnswer.h"

#include "ix/CPolymer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUnknownCodeText = "请求发生错误，但是错误通知协议因客户端版本过低而不能识别。";
constexpr size_t kUnknownCodeTextMax = 58;

// The body ends where the header's length says, or where the bytes end when fewer came.
std::span<const BYTE> AnswerExtent(std::span<const BYTE> bytes) {
  // Too short to hold a length field, so the bytes are kept as they are and Check reports them as
  // malformed.
  if (bytes.size() < TcAnswer::kHeaderSize) return bytes;
  // Low byte first: 2C 01 means a body of 300 bytes.
  const size_t nBody = bytes[12] | (bytes[13] << 8);
  // Surplus bytes are dropped. A body cut short stays short, and the range tests of the readers
  // then catch it.
  return bytes.first(std::min(bytes.size(), TcAnswer::kHeaderSize + nBody));
}

void SetError(TC_ANSWER_ERROR* pError, DWORD dwType, DWORD dwCode, std::string text) {
  // Callers that do not want the details may pass null.
  if (pError == nullptr) return;
  pError->dwType = dwType;
  pError->dwCode = dwCode;
  pError->strText = std::move(text);
}

// Cuts a text at a character boundary of a GBK text no longer than nMax bytes.
std::string CutGbk(const char* lpsz, size_t nMax) {
  size_t n = 0;
  const size_t len = std::strlen(lpsz);
  while (n < len) {
    // A lead byte counts together with its follower, so two double-byte characters cut to 3 bytes
    // leave 2, not half a character. A lead byte at the very end has no follower and counts as
    // one.
    const size_t step = (static_cast<BYTE>(lpsz[n]) >= 0x81 && n + 1 < len) ? 2 : 1;
    if (n + step > nMax) break;
    n += step;
  }
  return std::string(lpsz, n);
}

}  // namespace

// The reader is built over the trimmed span, so m_bytes has to be initialised before m_reader.
TcAnswer::TcAnswer(std::span<const BYTE> bytes) : m_bytes(AnswerExtent(bytes)), m_reader(m_bytes) {}

// Does not test for a header itself; Check does so before it calls this.
WORD TcAnswer::GetCode() const { return m_reader.at<uint16_t>(10); }

DWORD TcAnswer::GetTransId() const { return m_reader.at<uint32_t>(5); }

// Returns false in every case, so a reader can report and leave in one statement.
bool TcAnswer::Malformed(TC_ANSWER_ERROR* pError) {
  SetError(pError, kTcLocalError, kMalformed, kMalformedText);
  return false;
}

// Succeeds only when the answer carries the request's own code. An error notice gives the server's
// code and text; any other code gives the fixed unknown-code text. The flags are zero unless a
// notice supplied them.
bool TcAnswer::Check(WORD wRequestCode, TC_ANSWER_ERROR* pError, DWORD* pdwFlags) const {
  if (pdwFlags != nullptr) *pdwFlags = 0;
  if (!HasHeader()) return Malformed(pError);
  const WORD wCode = GetCode();
  if (wCode == wRequestCode) return true;
  if (wCode != kErrorNotice) {
    SetError(pError, kTcLocalError, 10012, CutGbk(kUnknownCodeText, kUnknownCodeTextMax));
    return false;
  }
  // The notice: flags at 16, code at 32, text from 38 to its NUL or the end of the body.
  if (!m_reader.fits(32, 4)) return Malformed(pError);
  if (pdwFlags != nullptr) *pdwFlags = m_reader.at<uint32_t>(16);
  std::string text;
  // A notice of 38 bytes or fewer gets an empty text instead of failing; one of 40 bytes has two
  // bytes of text.
  const std::span<const BYTE> rest = m_reader.sub(38, m_reader.size() > 38 ? m_reader.size() - 38 : 0);
  const auto nul = std::find(rest.begin(), rest.end(), BYTE{0});
  text.assign(rest.begin(), nul);
  SetError(pError, 4, m_reader.at<uint32_t>(32), CutGbk(text.c_str(), 1023));
  return false;
}

// Reads the optional block, then the return code, the data length and the data. The position of
// the return code depends on the kind of call.
bool TcReadCallAnswer(const TcAnswer& answer, TcCallAnswerKind eKind, TC_CALL_ANSWER* pOut, TC_ANSWER_ERROR* pError) {
  *pOut = TC_CALL_ANSWER();
  const platform::ByteReader& r = answer.Reader();
  const WORD wCode = answer.GetCode();
  // Each kind has one answer code that puts a variable block in front of the fixed fields. With
  // any other code nothing is shifted.
  const bool bBlock = (eKind == TcCallAnswerKind::kClientCheck && wCode == 3020) ||
      (eKind == TcCallAnswerKind::kSimpleCall && wCode == 3019) ||
      (eKind == TcCallAnswerKind::kFunctionCall && wCode == 3021);
  DWORD a = 0;
  if (bBlock) {
    if (!r.fits(16, 2)) return TcAnswer::Malformed(pError);
    // The size of the block, added to every later offset. In a simple call with a block of 8, the
    // return code is at 28, the length at 32 and the data at 36.
    a = r.at<uint8_t>(17);
    // The lowest bit says whether the block holds a server value.
    if ((r.at<uint8_t>(16) & 0x01) != 0) {
      if (!r.fits(18, 4)) return TcAnswer::Malformed(pError);
      pOut->bHasServerValue = true;
      pOut->dwServerValue = r.at<uint32_t>(18);
    }
  }
  DWORD dwReturnAt = 16;
  // A client check has two extra words before the return code, which moves it from 16 to 24.
  if (eKind == TcCallAnswerKind::kClientCheck) {
    if (!r.fits(16 + a, 8)) return TcAnswer::Malformed(pError);
    pOut->dwProtocolFlags = r.at<uint32_t>(16 + a);
    pOut->dwServerStartup = r.at<uint32_t>(20 + a);
    dwReturnAt = 24;
  } else if (eKind == TcCallAnswerKind::kSimpleCall) {
    dwReturnAt = 20;
  }
  // Eight bytes cover both the return code and the data length behind it.
  if (!r.fits(dwReturnAt + a, 8)) return TcAnswer::Malformed(pError);
  pOut->nReturnCode = r.at<int32_t>(dwReturnAt + a);
  const DWORD dwIxLength = r.at<uint32_t>(dwReturnAt + a + 4);
  const DWORD dwIxAt = dwReturnAt + a + 8;
  // Empty data is refused too: at least one byte must follow, and all of it must lie within the
  // answer.
  if (dwIxLength < 1 || dwIxLength > 65535 || !r.fits(dwIxAt, dwIxLength)) {
    SetError(pError, kTcLocalError, 10010, "应答返回的数据缓冲区长度非法。");
    return false;
  }
  // Set before the return code is judged, so the data is available even when the call fails on a
  // negative code.
  pOut->ix = r.sub(dwIxAt, dwIxLength);
  if (pOut->nReturnCode < 0) {
    char text[64];
    std::snprintf(text, sizeof(text), "应答返回的接口处理异常:%d。", static_cast<int>(pOut->nReturnCode));
    // The negative code is stored unsigned, so -5 becomes 0xFFFFFFFB; nReturnCode keeps the signed
    // value.
    SetError(pError, 5, static_cast<DWORD>(pOut->nReturnCode), text);
    return false;
  }
  return true;
}

bool TcReadDictPiece(const TcAnswer& answer, TC_DICT_PIECE* pOut, TC_ANSWER_ERROR* pError) {
  const platform::ByteReader& r = answer.Reader();
  // Covers the 16-byte digest and the three words after it, which end at 44, where the piece
  // begins.
  if (!r.fits(16, 28)) return TcAnswer::Malformed(pError);
  const std::span<const BYTE> digest = r.sub(16, 16);
  std::copy(digest.begin(), digest.end(), pOut->abDigest);
  // Total and offset are passed on as read; only the length of the piece is compared with the
  // answer.
  pOut->dwTotal = r.at<uint32_t>(32);
  pOut->dwOffset = r.at<uint32_t>(36);
  const DWORD dwLength = r.at<uint32_t>(40);
  if (!r.fits(44, dwLength)) return TcAnswer::Malformed(pError);
  pOut->piece = r.sub(44, dwLength);
  return true;
}

// The caller names where the length and the data lie, as they need not be next to each other. The
// data is copied into pStore, and pPoly is given a pointer into that copy, not into the answer.
bool TcOpenAnswerExtension(const TcAnswer& answer, DWORD dwLengthAt, DWORD dwDataAt, std::string* pStore,
                           CPolymer* pPoly, TC_ANSWER_ERROR* pError) {
  const platform::ByteReader& r = answer.Reader();
  if (!r.fits(dwLengthAt, 4)) return TcAnswer::Malformed(pError);
  const DWORD dwLength = r.at<uint32_t>(dwLengthAt);
  if (!r.fits(dwDataAt, dwLength)) return TcAnswer::Malformed(pError);
  const std::span<const BYTE> data = r.sub(dwDataAt, dwLength);
  pStore->assign(data.begin(), data.end());
  // Grows a short or empty extension to the smallest size CPolymer works with. The original length
  // is passed separately, so the added bytes do not count as data.
  pStore->resize(std::max<size_t>(pStore->size(), CPolymer::kEmptySize));
  if (!pPoly->Create(reinterpret_cast<BYTE*>(pStore->data()), static_cast<DWORD>(pStore->size()), dwLength)) {
    SetError(pError, kTcLocalError, 10019, "复合数据内容错误。");
    return false;
  }
  return true;
}

// A 16-bit length at 16 is followed by the block at 18. The output is left untouched on failure,
// and a length of 0 gives an empty block.
bool TcReadKeyBlock(const TcAnswer& answer, std::span<const BYTE>* pBlock, TC_ANSWER_ERROR* pError) {
  const platform::ByteReader& r = answer.Reader();
  if (!r.fits(16, 2)) return TcAnswer::Malformed(pError);
  const DWORD dwLength = r.at<uint16_t>(16);
  if (!r.fits(18, dwLength)) return TcAnswer::Malformed(pError);
  *pBlock = r.sub(18, dwLength);
  return true;
}

// The value is at 16, the length at 20 and the data from 24. A failure on the length comes after
// the value has been stored, so the outputs count only when the result is true.
bool TcReadRawAnswer(const TcAnswer& answer, DWORD* pdwValue, std::span<const BYTE>* pData, TC_ANSWER_ERROR* pError) {
  const platform::ByteReader& r = answer.Reader();
  if (!r.fits(16, 8)) return TcAnswer::Malformed(pError);
  *pdwValue = r.at<uint32_t>(16);
  const DWORD dwLength = r.at<uint32_t>(20);
  if (!r.fits(24, dwLength)) return TcAnswer::Malformed(pError);
  *pData = r.sub(24, dwLength);
  return true;
}

// The result says whether the answer could be read, and pbFound whether it held an address.
// Lengths other than 4 or above 21 return true with a zero address and nothing found.
bool TcReadSeenAddress(const TcAnswer& answer, BYTE (&abAddress)[16], bool* pbFound, TC_ANSWER_ERROR* pError) {
  const platform::ByteReader& r = answer.Reader();
  *pbFound = false;
  std::memset(abAddress, 0, sizeof(abAddress));
  if (!r.fits(14, 2)) return TcAnswer::Malformed(pError);
  const WORD wLength = r.at<uint16_t>(14);
  // The long form has its 16 address bytes at 20, behind four other bytes.
  if (wLength > 21) {
    if (!r.fits(20, 16)) return TcAnswer::Malformed(pError);
    std::memcpy(abAddress, r.sub(20, 16).data(), 16);
    *pbFound = true;
  } else if (wLength == 4) {
    if (!r.fits(16, 4)) return TcAnswer::Malformed(pError);
    // IPv4 sits in the last four bytes, as the peer keeps the address the server reports.
    std::memcpy(abAddress + 12, r.sub(16, 4).data(), 4);
    *pbFound = true;
  }
  return true;
}
