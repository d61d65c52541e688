#pragma once
// The codec of the engine's three packet families: 11 (binary, 14-byte header both ways),
// 14 (12-byte request header, 16-byte answer header) and 14000 (HTTP framing, the body may
// begin with a 20-byte binary head). All numbers are little-endian.
//
// Stateless: every operation takes the family code first. Writers refuse an unknown family
// and a buffer too small for the header; readers never read outside the bytes they are
// given (a short buffer reads as zeros), and CheckAnswerHead refuses an answer whose option
// part or body does not fit in its frame (type 7, code 10014).

#include "clib/ClibTypes.h"

#include <cstdint>
#include <span>

namespace qor::zediv {

// A message buffer of a transaction together with the fields the codec keeps beside it.
struct CTAMessage {
  BYTE* pData = nullptr;
  int nSize = 0;  // bytes the buffer holds
  int nBodyLength = 0;  // body length before packing (answers: after SetUnpackedLength)
  BYTE bFragmentNo = 0;
  BYTE bFragmentFlag = 100;
};

struct CTAPacking {
  int nCompressMode = 0;
  int nEncryptType = 0;
  int nHeaderLength = 0;
  int nOptionLength = 0;
  int nPackedLength = 0;
  int nBodyLength = 0;
};

struct CTAAnswerIds {
  DWORD dwTransId = 0;
  int nCommand = 0;
  int nFragmentNo = 0;
  int nFragmentFlag = 100;
};

struct CTALayout {
  int nHeaderLength = 0;
  int nOptionLength = 0;
  int nBodyLength = 0;
  int nOptionStart = -1;  // -1: no option part
  int nBodyStart = 0;
};

class CTAFamily {
 public:
  static constexpr int kInet = 11;
  static constexpr int kBinary = 14;
  static constexpr int kHttp = 14000;
  static constexpr int kInetHeader = 14;
  static constexpr int kBinaryRequestHeader = 12;
  static constexpr int kBinaryAnswerHeader = 16;
  static constexpr int kHttpBinaryHead = 20;
  static constexpr int kInetErrorCommand = 100;
  static constexpr int kBinaryErrorCommand = 4200;
  static constexpr UINT kUnknownLength = 0xFFFFFFFFu;

  CTAFamily() = default;
  virtual ~CTAFamily() = default;

  static bool IsKnown(int nFamily) { return nFamily == kInet || nFamily == kBinary || nFamily == kHttp; }

  // Whether the bytes held so far can begin an answer of the family to a client with the
  // header tag: family 11 carries the tag and a compression mode of 0 or 3 in byte 0, family
  // 14000 begins with "HTTP/"; family 14 leaves its first bytes unread. Bytes that cannot
  // begin an answer mean the stream has lost its frames.
  static bool CanBeginAnswer(int nFamily, int nTag, std::span<const uint8_t> held);
  // Whether an answer that matches no outstanding request may still be taken, as a push: id
  // 0 in every family, and in family 14 the server messages 4300, 4302 and 4305 (which carry
  // ids of their own). Any other answer without its request means the frames are lost.
  static bool MayAnswerNoRequest(int nFamily, DWORD dwTransId, int nCommand);

  static bool WriteRequestHeader(int nFamily, CTAMessage& msg, int nTag, int nEncryptType, DWORD dwTransId,
                                 int nOptionLength, int nCommand);
  static bool ReadRequestPacking(int nFamily, const CTAMessage& msg, CTAPacking& out);
  // A whole request header as WriteRequestHeader and WritePacking leave it, for the peer
  // that takes requests (the loopback servers): packing, option part and both lengths, the
  // transaction id and the command. Families 11 and 14; a short frame reads as zeros.
  static bool ReadRequestHeader(int nFamily, std::span<const uint8_t> frame, CTAPacking& packing, CTAAnswerIds& ids);
  // The 16-byte answer header of family 14, the one ReadAnswerHeader and ReadAnswerIds read:
  // any compression mode but 0 sets the compressed flag; lengths are cut to 16 bits.
  static bool WriteAnswerHeader(int nFamily, BYTE* pBuffer, int nSize, int nCompressMode, int nEncryptType,
                                DWORD dwTransId, int nCommand, int nPackedLength, int nBodyLength);
  static bool WritePacking(int nFamily, CTAMessage& msg, int nCompressMode, int nEncryptType, int nPackedLength,
                           int nBodyLength);
  static UINT GetPacketLength(int nFamily, UINT nDefault, std::span<const uint8_t> received);
  static bool ReadAnswerHeader(int nFamily, std::span<const uint8_t> frame, CTAPacking& out);
  static bool SetUnpackedLength(int nFamily, CTAMessage& msg, int nLength);
  static bool ReadAnswerIds(int nFamily, std::span<const uint8_t> frame, CTAAnswerIds& out);
  // True when the answer may be used; otherwise the error triple (text cut to nTextSize - 1).
  static bool CheckAnswerHead(int nFamily, int nRequestCommand, std::span<const uint8_t> frame, int* pnType,
                              int* pnCode, LPSTR lpszText, int nTextSize);
  static bool GetRequestLayout(int nFamily, const CTAMessage& msg, CTALayout& out);
  static bool GetAnswerLayout(int nFamily, std::span<const uint8_t> frame, CTALayout& out);

  static bool WriteProbeHeader(int nFamily, BYTE* pBuffer, int nSize, int nTag, CTALayout& out);
  static bool FinishProbeHeader(int nFamily, BYTE* pBuffer, int nSize, int nCommand, int nLength);
  static UINT GetProbeLength(int nFamily, int nCapacity, std::span<const uint8_t> received);
  static bool ReadProbeHeader(int nFamily, std::span<const uint8_t> frame, CTAPacking& out) {
    return nFamily != kHttp && ReadAnswerHeader(nFamily, frame, out);
  }

  // The HTTP head ends at the first "\r\n\r\n" (its length counts those bytes); a
  // "Content-Length" line (any case) gives the content length, else 0.
  static bool ParseHttpHead(std::span<const uint8_t> bytes, int* pnHeadLength, int* pnContentLength);
};

}  // namespace qor::zediv
