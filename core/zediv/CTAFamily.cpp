/*
 * Reads and writes the packet headers of three protocol families: INET and binary with fixed
 * fields, and HTTP with a text head. A request header is first zeroed and filled by
 * WriteRequestHeader, then completed by WritePacking once the packed lengths are known. For
 * incoming bytes, GetPacketLength tells how much to collect, CheckAnswerHead validates the frame
 * and extracts server errors, and GetAnswerLayout locates the body. Probes use a shorter pair of
 * calls, WriteProbeHeader and FinishProbeHeader. The class keeps no state, so the caller passes
 * the family number to every call.
 */
#include "zediv/CTAFamily.h"

#include "foundation/Bytes.h"
#include "zediv/JobErrors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace qor::zediv {

namespace {

constexpr int kCodeTooNew = 10007;
constexpr int kCodeUnknownFamily = 10006;
constexpr int kCodeBadLengths = 10014;
// The server messages of family 14: the TC server's text, pushed answer and notice.
constexpr int kTcText = 4300;
constexpr int kTcPush = 4302;
constexpr int kTcNotice = 4305;
constexpr long kMaxContentLength = 1L << 30;
// 处理错误,协议版本太高。
constexpr char kTextTooNew[] =
    "\xb4\xa6\xc0\xed\xb4\xed\xce\xf3,\xd0\xad\xd2\xe9\xb0\xe6\xb1\xbe\xcc\xab\xb8\xdf\xa1\xa3";
// 处理错误,架构版本太高。
constexpr char kTextUnknownFamily[] =
    "\xb4\xa6\xc0\xed\xb4\xed\xce\xf3,\xbc\xdc\xb9\xb9\xb0\xe6\xb1\xbe\xcc\xab\xb8\xdf\xa1\xa3";
// 处理错误,应答长度越界。
constexpr char kTextBadLengths[] =
    "\xb4\xa6\xc0\xed\xb4\xed\xce\xf3,\xd3\xa6\xb4\xf0\xb3\xa4\xb6\xc8\xd4\xbd\xbd\xe7\xa1\xa3";

// Stores the low byte first, whatever the machine's byte order: 0x1234 becomes 34 12. Bits above
// the lower 16 are dropped.
void Put16(BYTE* p, int n) {
  p[0] = static_cast<BYTE>(n);
  p[1] = static_cast<BYTE>(n >> 8);
}

void Put32(BYTE* p, DWORD n) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(n >> (8 * i));
}

// A null buffer or a size of zero or less becomes an empty span, since a negative size would turn
// into a huge unsigned one.
std::span<const uint8_t> Bytes(const CTAMessage& msg) {
  if (msg.pData == nullptr || msg.nSize <= 0) return {};
  return {msg.pData, static_cast<size_t>(msg.nSize)};
}

// Gives the length of a request header. Zero stands for HTTP as well as for unknown families, so
// callers that accept HTTP test for it first. Binary answers have a header length of their own,
// kBinaryAnswerHeader.
int HeaderOf(int nFamily) {
  if (nFamily == CTAFamily::kInet) return CTAFamily::kInetHeader;
  if (nFamily == CTAFamily::kBinary) return CTAFamily::kBinaryRequestHeader;
  return 0;
}

// Each output is optional. The text is cut to nTextSize - 1 bytes and always ended with a zero
// byte; its length is passed in, so the source needs no terminator.
void SetError(int* pnType, int* pnCode, LPSTR lpszText, int nTextSize, int nType, int nCode, const char* pText,
              size_t nText) {
  if (pnType != nullptr) *pnType = nType;
  if (pnCode != nullptr) *pnCode = nCode;
  if (lpszText == nullptr || nTextSize <= 0) return;
  const size_t nCopy = std::min(nText, static_cast<size_t>(nTextSize - 1));
  std::memcpy(lpszText, pText, nCopy);
  lpszText[nCopy] = '\0';
}

// A Content-Length value: decimal after blanks, with a sign. Bounded so that head + length and
// length - binary head never overflow, and read in full: a number past any width saturates
// instead of wrapping into a small length.
int ContentLengthOf(std::string_view value) {
  // " -5" gives -5, "12abc" gives 12, and a value of blanks or without leading digits gives 0.
  size_t i = value.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  const bool bNegative = value[i] == '-';
  if (value[i] == '-' || value[i] == '+') ++i;
  long nValue = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    nValue = std::min(nValue * 10 + (value[i] - '0'), kMaxContentLength);
  }
  return static_cast<int>(bNegative ? -nValue : nValue);
}

// A text of the frame from nStart up to a zero byte or nEnd.
std::string TextIn(std::span<const uint8_t> frame, size_t nStart, size_t nEnd) {
  std::string text;
  for (size_t i = nStart; i < nEnd && i < frame.size() && frame[i] != 0; ++i)
    text.push_back(static_cast<char>(frame[i]));
  return text;
}

// The HTTP body's first byte, or 32 (a text body) when there is none.
int HttpFirstBodyByte(std::span<const uint8_t> frame, int nHead) {
  return static_cast<size_t>(nHead) < frame.size() ? frame[static_cast<size_t>(nHead)] : 32;
}

}  // namespace

// Judges from the bytes held so far whether they could be the start of an answer. It is a quick
// plausibility test and does not replace CheckAnswerHead, which looks at the complete frame.
bool CTAFamily::CanBeginAnswer(int nFamily, int nTag, std::span<const uint8_t> held) {
  if (held.empty()) return true;
  if (nFamily == kInet) {
    // The low four bits must repeat the request's tag and the compress bits must be 0 or 3. With
    // tag 5, a first byte of 0x75 passes (compress 3), while 0x55 fails (compress 1).
    const int nCompress = (held[0] >> 4) & 3;
    return (held[0] & 0x0F) == (nTag & 0x0F) && (nCompress == 0 || nCompress == 3);
  }
  if (nFamily == kHttp) {
    static constexpr std::string_view kStatus = "HTTP/";
    // Compares no more than what has arrived, so a lone "HT" still counts as a possible status
    // line.
    const size_t n = std::min(held.size(), kStatus.size());
    return std::memcmp(held.data(), kStatus.data(), n) == 0;
  }
  return true;
}

// Transaction ID 0 refers to no request. In the binary family three server messages are also
// accepted this way when they carry an ID.
bool CTAFamily::MayAnswerNoRequest(int nFamily, DWORD dwTransId, int nCommand) {
  if (dwTransId == 0) return true;
  return nFamily == kBinary && (nCommand == kTcText || nCommand == kTcPush || nCommand == kTcNotice);
}

bool CTAFamily::ParseHttpHead(std::span<const uint8_t> bytes, int* pnHeadLength, int* pnContentLength) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t nEnd = text.find("\r\n\r\n");
  // The blank line has not arrived yet, so the outputs are left untouched and the call can be
  // repeated with more bytes.
  if (nEnd == std::string_view::npos) return false;
  const std::string_view head = text.substr(0, nEnd);
  int nContent = 0;
  for (size_t nAt = 0; nAt <= head.size();) {
    size_t nEol = head.find("\r\n", nAt);
    if (nEol == std::string_view::npos) nEol = head.size();
    const std::string_view line = head.substr(nAt, nEol - nAt);
    const size_t nColon = line.find(':');
    // The name must be exactly 14 characters long and the line must hold a single colon, so
    // "Content-Length : 5" is ignored. The length test also keeps strncasecmp inside the line,
    // which has no terminator. If the header is repeated, the last one counts.
    if (nColon != std::string_view::npos && line.find(':', nColon + 1) == std::string_view::npos && nColon == 14 &&
        strncasecmp(line.data(), "Content-Length", 14) == 0) {
      nContent = ContentLengthOf(line.substr(nColon + 1));
    }
    nAt = nEol + 2;
  }
  // The head length includes the four bytes of the blank line, so it is also the offset of the
  // body.
  if (pnHeadLength != nullptr) *pnHeadLength = static_cast<int>(nEnd + 4);
  if (pnContentLength != nullptr) *pnContentLength = nContent;
  return true;
}

// Zeroes the whole header before filling it, so it has to run before WritePacking, which supplies
// the packed and body lengths at offsets 6 and 8. HTTP requests carry no such header and succeed
// unchanged.
bool CTAFamily::WriteRequestHeader(int nFamily, CTAMessage& msg, int nTag, int nEncryptType, DWORD dwTransId,
                                   int nOptionLength, int nCommand) {
  if (nFamily == kHttp) return true;
  const int nHeader = HeaderOf(nFamily);
  if (nHeader == 0 || msg.pData == nullptr || msg.nSize < nHeader) return false;
  BYTE* p = msg.pData;
  std::memset(p, 0, static_cast<size_t>(nHeader));
  // INET keeps the encryption type in the top two bits and binary in the top three. Type 2 with
  // tag 5 gives 0x85 for INET and 0x45 for binary.
  const int nShift = nFamily == kInet ? 6 : 5;
  p[0] = static_cast<BYTE>((nEncryptType << nShift) | (nTag & 0x0F));
  Put32(p + 1, dwTransId);
  p[5] = static_cast<BYTE>(nOptionLength);
  Put16(p + 10, nCommand);
  // Byte 13 is the fragment flag; WritePacking later overwrites it with the message's own.
  if (nFamily == kInet) p[13] = 100;
  return true;
}

// Reads back the flags and the option length, leaving the packed and body lengths at their
// defaults; ReadRequestHeader adds those.
bool CTAFamily::ReadRequestPacking(int nFamily, const CTAMessage& msg, CTAPacking& out) {
  out = CTAPacking();
  if (nFamily == kHttp) return true;
  const int nHeader = HeaderOf(nFamily);
  if (nHeader == 0) return false;
  const platform::ByteReader r(Bytes(msg));
  const auto b0 = r.at<uint8_t>(0);
  if (nFamily == kInet) {
    out.nCompressMode = (b0 >> 4) & 3;
    out.nEncryptType = b0 >> 6;
  } else {
    // Binary has a single compress bit. It is reported as mode 3 so that callers see the same
    // value as for INET.
    out.nCompressMode = (b0 & 0x10) != 0 ? 3 : 0;
    out.nEncryptType = (b0 >> 5) & 7;
  }
  out.nHeaderLength = nHeader;
  out.nOptionLength = r.at<uint8_t>(5);
  return true;
}

bool CTAFamily::ReadRequestHeader(int nFamily, std::span<const uint8_t> frame, CTAPacking& packing, CTAAnswerIds& ids) {
  packing = CTAPacking();
  ids = CTAAnswerIds();
  if (nFamily != kInet && nFamily != kBinary) return false;
  const platform::ByteReader r(frame);
  // The cast only serves to wrap the frame as a message: ReadRequestPacking takes it as const and
  // does not write through it.
  const CTAMessage msg{const_cast<BYTE*>(frame.data()), static_cast<int>(frame.size())};
  ReadRequestPacking(nFamily, msg, packing);
  packing.nPackedLength = r.at<uint16_t>(6);
  packing.nBodyLength = r.at<uint16_t>(8);
  ids.dwTransId = r.at<uint32_t>(1);
  ids.nCommand = r.at<uint16_t>(10);
  if (nFamily == kInet) {
    ids.nFragmentNo = r.at<uint8_t>(12);
    ids.nFragmentFlag = r.at<uint8_t>(13);
  }
  return true;
}

// Answers of the binary family place their fields differently from requests: the flags are at byte
// 4 instead of 0, the transaction ID at 5 instead of 1 and the lengths at 12 and 14. The other
// families are refused.
bool CTAFamily::WriteAnswerHeader(int nFamily, BYTE* pBuffer, int nSize, int nCompressMode, int nEncryptType,
                                  DWORD dwTransId, int nCommand, int nPackedLength, int nBodyLength) {
  if (nFamily != kBinary || pBuffer == nullptr || nSize < kBinaryAnswerHeader) return false;
  std::memset(pBuffer, 0, kBinaryAnswerHeader);
  pBuffer[4] = static_cast<BYTE>((nCompressMode != 0 ? 0x10 : 0) | ((nEncryptType & 7) << 5));
  Put32(pBuffer + 5, dwTransId);
  Put16(pBuffer + 10, nCommand);
  Put16(pBuffer + 12, nPackedLength);
  Put16(pBuffer + 14, nBodyLength);
  return true;
}

// Keeps the tag in the low four bits and replaces the flags above it. From 0x45, compress mode 3
// and encryption type 1 give 0x75 for INET and 0x35 for binary. Transaction ID, option length and
// command stay as WriteRequestHeader left them.
bool CTAFamily::WritePacking(int nFamily, CTAMessage& msg, int nCompressMode, int nEncryptType, int nPackedLength,
                             int nBodyLength) {
  if (nFamily == kHttp) return true;
  const int nHeader = HeaderOf(nFamily);
  if (nHeader == 0 || msg.pData == nullptr || msg.nSize < nHeader) return false;
  BYTE* p = msg.pData;
  if (nFamily == kInet) {
    p[0] = static_cast<BYTE>((p[0] & 0x0F) | ((nCompressMode & 3) << 4) | ((nEncryptType & 3) << 6));
    p[12] = msg.bFragmentNo;
    p[13] = msg.bFragmentFlag;
  } else {
    p[0] = static_cast<BYTE>((p[0] & 0x0F) | (nCompressMode != 0 ? 0x10 : 0) | ((nEncryptType & 7) << 5));
  }
  Put16(p + 6, nPackedLength);
  Put16(p + 8, nBodyLength);
  return true;
}

// Tells the total size of the packet that begins with these bytes. Until the fixed header is
// complete, its own size is returned as the next target; after that the lengths inside it are
// added, for INET the option length and the packed length.
UINT CTAFamily::GetPacketLength(int nFamily, UINT nDefault, std::span<const uint8_t> received) {
  const platform::ByteReader r(received);
  switch (nFamily) {
  case kInet:
    if (received.size() < kInetHeader) return kInetHeader;
    return kInetHeader + r.at<uint8_t>(5) + r.at<uint16_t>(6);
  case kBinary:
    if (received.size() < kBinaryAnswerHeader) return kBinaryAnswerHeader;
    return kBinaryAnswerHeader + r.at<uint16_t>(12);
  case kHttp: {
    int nHead = 0;
    int nContent = 0;
    // The size is unknown until the blank line is in, hence the default. A 38-byte head with
    // Content-Length 5 then gives 43, and a negative length counts as no body.
    if (!ParseHttpHead(received, &nHead, &nContent)) return nDefault;
    return static_cast<UINT>(nHead) + static_cast<UINT>(std::max(nContent, 0));
  }
  default: return kUnknownLength;
  }
}

bool CTAFamily::ReadAnswerHeader(int nFamily, std::span<const uint8_t> frame, CTAPacking& out) {
  out = CTAPacking();
  const platform::ByteReader r(frame);
  switch (nFamily) {
  case kInet: {
    const auto b0 = r.at<uint8_t>(0);
    out.nCompressMode = (b0 >> 4) & 3;
    out.nEncryptType = b0 >> 6;
    out.nHeaderLength = kInetHeader;
    out.nOptionLength = r.at<uint8_t>(5);
    out.nPackedLength = r.at<uint16_t>(6);
    out.nBodyLength = r.at<uint16_t>(8);
    return true;
  }
  case kBinary: {
    const auto b4 = r.at<uint8_t>(4);
    out.nCompressMode = (b4 & 0x10) != 0 ? 3 : 0;
    out.nEncryptType = (b4 >> 5) & 7;
    out.nHeaderLength = kBinaryAnswerHeader;
    out.nPackedLength = r.at<uint16_t>(12);
    out.nBodyLength = r.at<uint16_t>(14);
    return true;
  }
  case kHttp: {
    int nHead = 0;
    int nContent = 0;
    if (!ParseHttpHead(frame, &nHead, &nContent)) return false;
    // HTTP has no fixed header here, so the packed length covers the head and the content
    // together, unlike in the other families.
    out.nPackedLength = nHead + std::max(nContent, 0);
    // A first body byte below 32 marks a binary body, which starts with its own head of
    // kHttpBinaryHead bytes. The length left after that head can be negative for a short body;
    // CheckAnswerHead rejects this case and GetAnswerLayout raises it to 0.
    if (HttpFirstBodyByte(frame, nHead) >= 32) {
      out.nBodyLength = nContent;
    } else {
      out.nCompressMode = r.at<uint8_t>(static_cast<uint64_t>(nHead) + 2);
      out.nBodyLength = nContent - kHttpBinaryHead;
    }
    return true;
  }
  default: return false;
  }
}

// Overwrites the packed length in an answer's header with nLength. GetAnswerLayout takes the body
// length of INET and binary answers from that field, so it describes the new body afterwards. The
// body length field two bytes further on is left alone and copied into the message.
bool CTAFamily::SetUnpackedLength(int nFamily, CTAMessage& msg, int nLength) {
  if (nFamily == kHttp) return true;
  const int nPackedAt = nFamily == kInet ? 6 : (nFamily == kBinary ? 12 : -1);
  const int nHeader = nFamily == kInet ? kInetHeader : kBinaryAnswerHeader;
  if (nPackedAt < 0 || msg.pData == nullptr || msg.nSize < nHeader) return false;
  Put16(msg.pData + nPackedAt, nLength);
  msg.nBodyLength = platform::ByteReader(Bytes(msg)).at<uint16_t>(static_cast<uint64_t>(nPackedAt) + 2);
  return true;
}

bool CTAFamily::ReadAnswerIds(int nFamily, std::span<const uint8_t> frame, CTAAnswerIds& out) {
  out = CTAAnswerIds();
  const platform::ByteReader r(frame);
  switch (nFamily) {
  case kInet:
    out.dwTransId = r.at<uint32_t>(1);
    out.nCommand = r.at<uint16_t>(10);
    out.nFragmentNo = r.at<uint8_t>(12);
    out.nFragmentFlag = r.at<uint8_t>(13);
    return true;
  case kBinary:
    out.dwTransId = r.at<uint32_t>(5);
    out.nCommand = r.at<uint16_t>(10);
    return true;
  case kHttp: {
    int nHead = 0;
    // A text body or an incomplete head has no transaction ID. The IDs then stay at their
    // defaults, and the call still succeeds.
    if (ParseHttpHead(frame, &nHead, nullptr) && HttpFirstBodyByte(frame, nHead) < 32) {
      out.dwTransId = r.at<uint32_t>(static_cast<uint64_t>(nHead) + 5);
    }
    return true;
  }
  default: return false;
  }
}

// Checks the lengths first, then the family's command, so that later readers can rely on the body
// lying inside the frame. On failure the type, code and text are filled, either with a local error
// or with the one the server sent.
bool CTAFamily::CheckAnswerHead(int nFamily, int nRequestCommand, std::span<const uint8_t> frame, int* pnType,
                                int* pnCode, LPSTR lpszText, int nTextSize) {
  auto fail = [&](int nType, int nCode, const char* pText, size_t nText) {
    SetError(pnType, pnCode, lpszText, nTextSize, nType, nCode, pText, nText);
    return false;
  };
  auto badLengths = [&] {
    return fail(joberr::kTypeLocal, kCodeBadLengths, kTextBadLengths, sizeof(kTextBadLengths) - 1);
  };
  const platform::ByteReader r(frame);
  if (nFamily == kHttp) {
    int nHead = 0;
    int nContent = 0;
    if (!ParseHttpHead(frame, &nHead, &nContent) || nContent < 0 || !r.fits(nHead, nContent)) return badLengths();
    if (HttpFirstBodyByte(frame, nHead) < 32 && nContent < kHttpBinaryHead) return badLengths();
    return true;
  }
  if (nFamily != kInet && nFamily != kBinary) {
    return fail(joberr::kTypeLocal, kCodeUnknownFamily, kTextUnknownFamily, sizeof(kTextUnknownFamily) - 1);
  }
  CTAPacking head;
  ReadAnswerHeader(nFamily, frame, head);
  const size_t nBodyStart = static_cast<size_t>(head.nHeaderLength) + static_cast<size_t>(head.nOptionLength);
  if (frame.size() < static_cast<size_t>(head.nHeaderLength) || !r.fits(nBodyStart, head.nPackedLength)) {
    return badLengths();
  }
  const size_t nBodyEnd = nBodyStart + static_cast<size_t>(head.nPackedLength);
  CTAAnswerIds ids;
  ReadAnswerIds(nFamily, frame, ids);
  // A message without a transaction ID belongs to no request, so its command need not match.
  if (ids.dwTransId == 0 || ids.nCommand == nRequestCommand) return true;
  if (nFamily == kInet && ids.nCommand == kInetErrorCommand) {
    // The error code takes body bytes 6 to 9, which is why 10 are needed. The text starts at byte
    // 12, so a body of 10 or 11 bytes yields the code with an empty text.
    if (nBodyEnd < nBodyStart + 10) return badLengths();
    const std::string text = TextIn(frame, nBodyStart + 12, nBodyEnd);
    return fail(joberr::kTypeServer, static_cast<int>(r.at<uint32_t>(nBodyStart + 6)), text.data(), text.size());
  }
  if (nFamily == kBinary && ids.nCommand == kBinaryErrorCommand) {
    // These offsets count from the start of the frame and not of the body: the code fills bytes 32
    // to 35 and the text begins at 38.
    if (nBodyEnd < 36) return badLengths();
    const std::string text = TextIn(frame, 38, nBodyEnd);
    return fail(joberr::kTypeServer, static_cast<int>(r.at<uint32_t>(32)), text.data(), text.size());
  }
  return fail(joberr::kTypeLocal, kCodeTooNew, kTextTooNew, sizeof(kTextTooNew) - 1);
}

bool CTAFamily::GetRequestLayout(int nFamily, const CTAMessage& msg, CTALayout& out) {
  out = CTALayout();
  if (!IsKnown(nFamily)) return false;
  out.nHeaderLength = HeaderOf(nFamily);
  if (nFamily != kHttp) out.nOptionLength = platform::ByteReader(Bytes(msg)).at<uint8_t>(5);
  // -1 says that there are no options, since offset 0 would be a valid position.
  out.nOptionStart = out.nOptionLength > 0 ? out.nHeaderLength : -1;
  out.nBodyStart = out.nHeaderLength + out.nOptionLength;
  // Taken from the message and not from its header, so the caller must have set nBodyLength
  // beforehand.
  out.nBodyLength = msg.nBodyLength;
  return true;
}

// Finds options and body in a received frame. The layout is already filled in when the final
// bounds check fails, so it may be used only after a true result.
bool CTAFamily::GetAnswerLayout(int nFamily, std::span<const uint8_t> frame, CTALayout& out) {
  out = CTALayout();
  if (!IsKnown(nFamily)) return false;
  CTAPacking head;
  if (!ReadAnswerHeader(nFamily, frame, head)) return false;
  if (nFamily == kHttp) {
    int nHead = 0;
    ParseHttpHead(frame, &nHead, nullptr);
    // For HTTP the whole text head is reported as the options, from offset 0, and the header
    // length stays at its default.
    out.nOptionLength = nHead;
    out.nOptionStart = 0;
    const bool bBinary = HttpFirstBodyByte(frame, nHead) < 32;
    out.nBodyStart = nHead + (bBinary ? kHttpBinaryHead : 0);
    out.nBodyLength = std::max(head.nBodyLength, 0);
  } else {
    out.nHeaderLength = head.nHeaderLength;
    out.nOptionLength = head.nOptionLength;
    out.nOptionStart = head.nOptionLength > 0 ? head.nHeaderLength : -1;
    out.nBodyStart = head.nHeaderLength + head.nOptionLength;
    out.nBodyLength = head.nPackedLength;
  }
  // Never a layout that reaches past the frame.
  const platform::ByteReader r(frame);
  return r.fits(static_cast<uint64_t>(out.nBodyStart), static_cast<uint64_t>(out.nBodyLength));
}

// Starts a probe packet: the body goes behind the returned nBodyStart, and FinishProbeHeader then
// enters command and lengths. HTTP is refused because it has no fixed header.
bool CTAFamily::WriteProbeHeader(int nFamily, BYTE* pBuffer, int nSize, int nTag, CTALayout& out) {
  out = CTALayout();
  const int nHeader = HeaderOf(nFamily);
  if (nHeader == 0 || pBuffer == nullptr || nSize < nHeader) return false;
  std::memset(pBuffer, 0, static_cast<size_t>(nHeader));
  pBuffer[0] = static_cast<BYTE>(nTag & 0x0F);
  if (nFamily == kInet) pBuffer[13] = 100;
  out.nHeaderLength = nHeader;
  out.nBodyStart = nHeader;
  return true;
}

// Does not clear the header, so WriteProbeHeader has to come first. Packed and body length receive
// the same value, as the probe's body is sent without packing.
bool CTAFamily::FinishProbeHeader(int nFamily, BYTE* pBuffer, int nSize, int nCommand, int nLength) {
  const int nHeader = HeaderOf(nFamily);
  if (nHeader == 0 || pBuffer == nullptr || nSize < nHeader) return false;
  Put16(pBuffer + 10, nCommand);
  Put16(pBuffer + 6, nLength);
  Put16(pBuffer + 8, nLength);
  return true;
}

// Gives a length only if the receive buffer can hold at least the family's answer header; HTTP and
// unknown families always report kUnknownLength.
UINT CTAFamily::GetProbeLength(int nFamily, int nCapacity, std::span<const uint8_t> received) {
  if (nFamily == kInet && nCapacity >= kInetHeader) return GetPacketLength(nFamily, kUnknownLength, received);
  if (nFamily == kBinary && nCapacity >= kBinaryAnswerHeader) return GetPacketLength(nFamily, kUnknownLength, received);
  return kUnknownLength;
}

}  // namespace qor::zediv
